#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// Upper bounds (exclusive) of the number behind a multipart boundary: the
// uploads that build their own body, and the one-shot file upload.
inline constexpr std::uint32_t kOwnBodyBoundaryLimit = 0x0FFFFFF7;
inline constexpr std::uint32_t kOneShotBoundaryLimit = 0x7FFFFFFF;

// A boundary: `number` as 8 upper-case hex digits, zero-padded, followed by
// "_Synapse_boundary".
std::string MultipartBoundary(std::uint32_t number);
// A boundary whose number is drawn below `limit` from a generator seeded
// once per process.
std::string RandomMultipartBoundary(std::uint32_t limit);

// The opening of a file part: boundary line, content-disposition with the
// field and file name (taken as given), content type, blank line.
std::string MultipartFileHeader(std::string_view boundary, std::string_view field_name,
                                std::string_view file_name);
// A text part: boundary line, content-disposition, blank line, value, CRLF.
// Nothing is escaped.
std::string MultipartTextPart(std::string_view boundary, std::string_view name, std::string_view value);
// CRLF, the closing boundary line.
std::string MultipartClosing(std::string_view boundary);

}  // namespace qel
