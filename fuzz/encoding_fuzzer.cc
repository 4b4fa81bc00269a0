// Form encoding and multipart parts of fuzzed values: an encoded value uses
// only the characters the encoding allows and decodes to the value again;
// a boundary carries its number; parts carry their names and values
// unescaped between their boundary lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transport/multipart_body.h"
#include "utils/url_encoding.h"

namespace {

// Accepts letters, digits and the listed punctuation; a '%' passes here, and whether it starts a
// proper escape is checked separately.
bool IsEncodedChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!$'()*-.@_+%").find(c) != std::string_view::npos;
}

void CheckFormEncoding(const std::string& value) {
  const std::string encoded = qel::UrlEncode(value);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (!IsEncodedChar(encoded[i])) std::abort();
    // An escape is "%" and two upper-case hexadecimal digits.
    if (encoded[i] == '%' && (i + 2 >= encoded.size() ||
                              std::string_view("0123456789ABCDEF").find(encoded[i + 1]) == std::string_view::npos ||
                              std::string_view("0123456789ABCDEF").find(encoded[i + 2]) == std::string_view::npos)) {
      std::abort();
    }
  }
  // Decoding the encoded text must give back the original bytes, including empty and non-ASCII
  // values.
  if (qel::FormDecode(encoded) != value) std::abort();
}

void CheckBoundary(std::uint32_t number) {
  const std::string boundary = qel::MultipartBoundary(number);
  // A boundary is eight upper-case hexadecimal digits followed by the fixed suffix, and the digits
  // must parse back to number; for example 255 must give 000000FF.
  if (boundary.size() != 8 + std::string_view("_Synapse_boundary").size()) std::abort();
  if (!boundary.ends_with("_Synapse_boundary")) std::abort();
  if (std::stoul(boundary.substr(0, 8), nullptr, 16) != number) std::abort();
  if (boundary.substr(0, 8).find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
}

void CheckParts(const std::string& boundary, const std::string& name, const std::string& value) {
  const std::string opening = "--" + boundary + "\r\n";
  const std::string text = qel::MultipartTextPart(boundary, name, value);
  // A text part opens with the boundary line and ends with a blank line, the raw value and CRLF,
  // so the value must appear unescaped.
  if (!text.starts_with(opening) || !text.ends_with("\r\n\r\n" + value + "\r\n")) std::abort();
  if (text.find("name=\"" + name + "\"\r\n") == std::string::npos) std::abort();
  const std::string file = qel::MultipartFileHeader(boundary, name, value);
  if (!file.starts_with(opening) || !file.ends_with("\r\n\r\n")) std::abort();
  if (file.find("name=\"" + name + "\"; filename=\"" + value + "\"\r\n") == std::string::npos) std::abort();
  // The closing must be CRLF, then "--" and the boundary, then "--" and CRLF.
  if (qel::MultipartClosing(boundary) != "\r\n" + opening.substr(0, opening.size() - 2) + "--\r\n") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint32_t number = input.ConsumeIntegral<std::uint32_t>();
  // The limit is at least 1, so the check of the random boundary's number always has a range to
  // fall into.
  const std::uint32_t limit = input.ConsumeIntegralInRange<std::uint32_t>(1, qel::kOneShotBoundaryLimit);
  const std::string name = input.ConsumeRandomLengthString(64);
  // The value takes every remaining byte, so it can hold any byte, including NUL, CR and LF.
  const std::string value = input.ConsumeRemainingBytesAsString();

  CheckFormEncoding(name);
  CheckFormEncoding(value);
  CheckBoundary(number);
  const std::string random = qel::RandomMultipartBoundary(limit);
  // The leading eight hexadecimal digits of a random boundary must name a number below limit.
  if (std::stoul(random.substr(0, 8), nullptr, 16) >= limit) std::abort();
  CheckParts(qel::MultipartBoundary(number), name, value);
  return 0;
}
