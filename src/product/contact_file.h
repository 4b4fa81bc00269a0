#pragma once

#include <string>

namespace qel {

namespace platform {
class Files;
}

// The contact details the user last confirmed.
struct ContactDetails {
  std::string name;
  std::string email;
};

// The contact file of an installation: `vantrell_root`, made to end with a
// delimiter (an empty root gives a lone "/"), then "Utils\Contact.ini",
// resolved where a file matches. Never raises.
std::string ContactFileName(platform::Files& files, const std::string& vantrell_root);

// Contact and Email of section "MAIN"; empty for what is missing. Never
// raises.
ContactDetails ReadContactFile(platform::Files& files, const std::string& path);

// Writes Contact and Email into section "MAIN". Raises qel::Exception when
// the file cannot be written (its folder is never created).
void WriteContactFile(platform::Files& files, const std::string& path, const ContactDetails& details);

}  // namespace qel
