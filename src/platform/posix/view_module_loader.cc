/*
 * Loads the windowed view's module only after checking who owns it and who may write it. The
 * constructor picks the first candidate that exists, opens it and checks it against the owner of
 * the program file. It then loads the module through the checked descriptor and resolves the open
 * and close entry points. The destructor closes the view but never unloads the module.
 */
#include "platform/posix/view_module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace qel::platform {
namespace {

// Besides the program's owner, root is the one other owner accepted.
constexpr uid_t kRoot = 0;

std::string LoadError() {
  const char* reason = ::dlerror();
  // dlerror gives null when no error is recorded; "unknown error" stands in for it then.
  return reason != nullptr ? reason : "unknown error";
}

// Joins with ", ": {"/a", "/b"} gives "/a, /b", and no paths give "".
std::string Listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

// `module`, opened, once it has passed the rules of LoadedView.
UniqueFd OpenTrustedModule(const std::string& module, const std::string& program_file) {
  struct stat program {};
  // stat follows links, so the owner is that of the file the program path finally names.
  if (::stat(program_file.c_str(), &program) != 0) {
    ThrowSystemError("Cannot check the dialogs' module against the program", program_file, errno);
  }
  const uid_t owner = program.st_uid;
  UniqueFd file(::open(module.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  // fstat on the open descriptor checks the very file that will be loaded, whatever its name
  // points to later.
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0) {
    ThrowSystemError("Cannot load the dialogs' module", module, errno);
  }
  const std::string refused = "The dialogs' module " + module + " is refused: ";
  if (status.st_uid != owner && status.st_uid != kRoot) {
    throw Exception(refused + "it belongs to user " + std::to_string(status.st_uid) +
                    ", neither to the program's owner (user " + std::to_string(owner) + ") nor to root.");
  }
  // Any group or other write bit refuses the module: 0664 is refused, 0644 passes.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    // Only the permission bits, as four octal digits such as "0664", which fit the eight bytes
    // with the terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    throw Exception(refused + "users other than its owner may change it (mode " + mode + ").");
  }
  return file;
}

}  // namespace

LoadedView::LoadedView(const std::vector<std::string>& candidates, const std::string& program_file, int& argc,
                       char** argv) {
  std::string module;
  for (const auto& candidate : candidates) {
    // Only existence is tested, so an existing module that is unreadable or refused stops the
    // search instead of falling through to the next candidate.
    if (::access(candidate.c_str(), F_OK) == 0) {
      module = candidate;
      break;
    }
  }
  if (module.empty()) throw Exception("The dialogs' module was not found: looked for " + Listed(candidates) + ".");
  const UniqueFd file = OpenTrustedModule(module, program_file);
  // Loaded through the descriptor checked, not by its name again.
  const std::string checked = "/proc/self/fd/" + std::to_string(file.Get());
  // RTLD_NOW resolves all symbols at load, so a missing one fails here; RTLD_LOCAL keeps the
  // module's symbols from serving other libraries.
  void* handle = ::dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw Exception("Cannot load the dialogs' module " + module + ": " + LoadError());
  const auto open = reinterpret_cast<OpenViewFunction>(::dlsym(handle, kOpenViewFunction));
  close_ = reinterpret_cast<CloseViewFunction>(::dlsym(handle, kCloseViewFunction));
  if (open == nullptr || close_ == nullptr) {
    ::dlclose(handle);
    throw Exception("Cannot load the dialogs' module " + module + ": it has no view to open.");
  }
  // argc is passed by address, so open may change the caller's count.
  view_ = open(&argc, argv);
}

// Ends the view through the module's own close function; the module itself is never unloaded.
LoadedView::~LoadedView() { close_(view_); }

}  // namespace qel::platform
