/*
 * Locates, reads and writes the contact file, whose Contact and Email entries sit in section MAIN
 * and are accessed through IniFile.
 */
#include "product/contact_file.h"

#include "platform/files.h"
#include "utils/ini_file.h"

namespace qel {

std::string ContactFileName(platform::Files& files, const std::string& vantrell_root) {
  std::string folder = vantrell_root;
  // A root of "C:\V" becomes "C:\V/", while one ending in either slash is kept as is, giving
  // "C:\V/Utils\Contact.ini" before resolving.
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  return files.ResolvePath(folder + "Utils\\Contact.ini");
}

ContactDetails ReadContactFile(platform::Files& files, const std::string& path) {
  IniFile ini(files, path);
  return {ini.ReadString("MAIN", "Contact", ""), ini.ReadString("MAIN", "Email", "")};
}

void WriteContactFile(platform::Files& files, const std::string& path, const ContactDetails& details) {
  IniFile ini(files, path);
  ini.WriteString("MAIN", "Contact", details.name);
  ini.WriteString("MAIN", "Email", details.email);
}

}  // namespace qel
