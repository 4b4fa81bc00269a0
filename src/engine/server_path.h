#pragma once

#include <string>
#include <string_view>

namespace qel {

// The update server's default location on `host`: "https://" + host +
// "/updates/VantrellExpress/".
std::string DefaultUpdateServerPath(std::string_view host);

// Lower-cases the ASCII letters of the whole path, then gives it the scheme
// the program can speak: with the TLS files beside the program every
// "http://" becomes "https://", without them every "https://" becomes
// "http://". Blanks are kept.
std::string ApplyServerScheme(std::string_view path, bool https_installed);

}  // namespace qel
