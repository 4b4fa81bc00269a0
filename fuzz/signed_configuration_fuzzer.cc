// A signed configuration's parts on fuzzed bytes: no Base64 text but the
// canonical one decodes, and what decodes encodes back to it; a fuzzed
// signature never verifies under a fixed key; the configuration's rules
// and the entries' digests read any text without raising, and a verdict
// that accepts names the configuration's MANIFESTVERSION.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "configuration/signed_rules.h"
#include "signing/base64.h"
#include "signing/signature.h"
#include "utils/name_value_list.h"
#include "utils/whole_number.h"

namespace {

// Any 32 bytes that make a valid key: the signature, not the key, is fuzzed.
constexpr char kPublicKey[] = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(200);
  const auto now = std::chrono::sys_seconds{std::chrono::seconds{input.ConsumeIntegral<std::uint32_t>()}};
  const std::optional<std::int32_t> highest =
      input.ConsumeBool() ? std::optional<std::int32_t>(input.ConsumeIntegral<std::int32_t>()) : std::nullopt;
  const std::string configuration = input.ConsumeRemainingBytesAsString();

  if (const std::optional<std::string> bytes = qel::signing::DecodeBase64(text)) {
    Check(qel::signing::EncodeBase64(*bytes) == text);
  }
  const std::optional<std::string> key = qel::signing::ParsePublicKey(kPublicKey);
  Check(key.has_value());
  Check(!qel::signing::SignatureProblem(*key, configuration, text).empty());

  qel::NameValueList list;
  list.SetText(configuration);
  const qel::configuration::ManifestVerdict verdict =
      qel::configuration::CheckSignedConfiguration(list, "VantrellExpressUpdater", highest, now);
  if (verdict.problem.empty()) {
    Check(qel::ParseWholeNumber(list.Values(qel::configuration::kManifestVersionKey)) == verdict.version);
    Check(!highest || verdict.version >= *highest);
  }
  for (int entry = 0; entry < 4; ++entry) {
    const qel::configuration::ExpectedFileOrProblem expected = qel::configuration::ReadExpectedFile(list, entry);
    Check(expected.expected.has_value() == expected.problem.empty());
    if (expected.expected) Check(expected.expected->sha256.size() == 64);
  }
  if (const auto time = qel::configuration::ParseUtcTime(text)) Check(qel::configuration::FormatUtcTime(*time) == text);
  return 0;
}
