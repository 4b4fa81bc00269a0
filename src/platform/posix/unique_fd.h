#pragma once

namespace qel::platform {

// Owns a file descriptor and closes it on destruction. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int Release();
  // Closes the owned descriptor (ignoring errors) and takes `fd`.
  void Reset(int fd = -1);
  // Closes the owned descriptor; returns 0, or the errno of a failed close
  // (a delayed write error shows up here).
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace qel::platform
