// The alert token and form decoding on fuzzed text: decoding and decrypting
// raise nothing but qel::Exception; a fuzzed text encrypted with a fuzzed
// key is one line of the promised length, and decrypts to the text again,
// also with line breaks and blanks put into the token.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alerts/alert_token.h"
#include "platform/error.h"
#include "testing/fakes/fake_clock.h"
#include "utils/url_encoding.h"

namespace {

std::size_t Base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  qel::CryptoKey::Bytes key_bytes{};
  input.ConsumeData(key_bytes.data(), key_bytes.size());
  const qel::CryptoKey key(key_bytes);
  qel::testing::FakeClock clock;
  clock.SetTickCount(input.ConsumeIntegral<std::uint32_t>());
  clock.SetAutoAdvance(std::chrono::milliseconds(input.ConsumeIntegralInRange(0, 5000)));
  const std::size_t break_at = input.ConsumeIntegral<std::uint16_t>();
  const std::string text = input.ConsumeRandomLengthString(256);
  const std::string foreign = input.ConsumeRemainingBytesAsString();

  try {
    qel::DecryptString(key, foreign);
  } catch (const qel::Exception&) {
  }
  try {
    qel::FormDecode(foreign);
  } catch (const qel::Exception&) {
  }

  const std::string token = qel::EncryptString(key, clock, text);
  if (token.size() != Base64Length(8 * (text.size() / 8 + 2))) std::abort();
  if (token.find_first_of("\r\n ") != std::string::npos) std::abort();
  if (qel::DecryptString(key, token) != text) std::abort();
  std::string broken = token;
  broken.insert(break_at % (token.size() + 1), "\r\n ");
  if (qel::DecryptString(key, broken) != text) std::abort();
  return 0;
}
