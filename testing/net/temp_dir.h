#pragma once

#include <string>

namespace qel::net {

// A fresh folder under the system's temporary folder, removed with all its
// content on destruction. The one way tests, benchmarks and fixtures make a
// scratch folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Without a trailing "/".
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qel::net
