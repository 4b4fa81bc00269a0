/*
 * Builds the pieces of a multipart/form-data body: the boundary text, a file part's opening, a
 * text part, and the closing line. The caller joins them in order and puts the file's bytes after
 * its opening. MultipartClosing begins with CRLF, which ends the file content that comes before
 * it.
 */
#include "transport/multipart_body.h"

#include <cstdio>
#include <random>

namespace qel {

std::string MultipartBoundary(std::uint32_t number) {
  char digits[9];
  // The buffer holds 8 hex digits plus the terminating NUL. For example, 255 gives
  // "000000FF_Synapse_boundary".
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
  return std::string(digits) + "_Synapse_boundary";
}

std::string RandomMultipartBoundary(std::uint32_t limit) {
  // Being static, the generator is seeded from random_device only once and then shared by every
  // call.
  static std::mt19937 generator{std::random_device{}()};
  // Draws from 0 to limit-1, so limit itself is never drawn.
  std::uniform_int_distribution<std::uint32_t> below(0, limit - 1);
  return MultipartBoundary(below(generator));
}

std::string MultipartFileHeader(std::string_view boundary, std::string_view field_name,
                                std::string_view file_name) {
  std::string header;
  header.append("--").append(boundary).append("\r\n");
  header.append("content-disposition: form-data; name=\"").append(field_name).append("\";");
  header.append(" filename=\"").append(file_name).append("\"\r\n");
  // No CRLF follows the file's bytes here; MultipartClosing supplies it.
  header.append("Content-Type: Application/octet-string\r\n");
  header.append("\r\n");
  return header;
}

std::string MultipartTextPart(std::string_view boundary, std::string_view name, std::string_view value) {
  std::string part;
  part.append("--").append(boundary).append("\r\n");
  part.append("content-disposition: form-data; name=\"").append(name).append("\"\r\n");
  part.append("\r\n");
  part.append(value).append("\r\n");
  return part;
}

std::string MultipartClosing(std::string_view boundary) {
  // The leading CRLF ends the last part's content before the closing boundary line.
  std::string closing = "\r\n--";
  closing.append(boundary).append("--\r\n");
  return closing;
}

}  // namespace qel
