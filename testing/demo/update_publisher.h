#pragma once

#include <string>

namespace qel::demo {

// Signs what an update server offers as its publisher does, with the
// signing tool `vtx-sign` of the build: a key made once, then for each
// published configuration the digests and sizes of its files and the
// signature beside it.
class UpdatePublisher {
 public:
  // Makes the private key `key_file` (which must not exist yet). Raises
  // std::runtime_error when the tool fails.
  explicit UpdatePublisher(std::string key_file);

  // The public key in the form of the deployment setting.
  const std::string& public_key() const { return public_key_; }
  const std::string& key_file() const { return key_file_; }

  // Fills in the digests and sizes of `folder`/VantrellExpressUpdater.ini
  // from the files beside it and writes its signature file. Raises
  // std::runtime_error when the tool refuses.
  void Sign(const std::string& folder) const;

 private:
  std::string key_file_;
  std::string public_key_;
};

}  // namespace qel::demo
