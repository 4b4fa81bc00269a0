#pragma once

#include <openssl/crypto.h>

#include <string>

namespace qel::vtx_sign {

// A private key's PEM text, wiped from memory when it goes.
class SecretText {
 public:
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  ~SecretText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace qel::vtx_sign
