/*
 * Builds the update server's default HTTPS location for a host, and lower-cases a server path
 * while switching its scheme to the one installed.
 */
#include "engine/server_path.h"

#include "utils/text_utils.h"

namespace qel {

std::string DefaultUpdateServerPath(std::string_view host) {
  return "https://" + std::string(host) + "/updates/VantrellExpress/";
}

std::string ApplyServerScheme(std::string_view path, bool https_installed) {
  const std::string lower = ToLowerAscii(path);
  return https_installed ? ReplaceAll(lower, "http://", "https://") : ReplaceAll(lower, "https://", "http://");
}

}  // namespace qel
