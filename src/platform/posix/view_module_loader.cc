#include "platform/posix/view_module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/error.h"

namespace qel::platform {
namespace {

std::string LoadError() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown error";
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

LoadedView::LoadedView(const std::vector<std::string>& candidates, int& argc, char** argv) {
  std::string module;
  for (const auto& candidate : candidates) {
    if (::access(candidate.c_str(), F_OK) == 0) {
      module = candidate;
      break;
    }
  }
  if (module.empty()) throw Exception("The dialogs' module was not found: looked for " + Listed(candidates) + ".");
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw Exception("Cannot load the dialogs' module " + module + ": " + LoadError());
  const auto open = reinterpret_cast<OpenViewFunction>(::dlsym(handle, kOpenViewFunction));
  close_ = reinterpret_cast<CloseViewFunction>(::dlsym(handle, kCloseViewFunction));
  if (open == nullptr || close_ == nullptr) {
    ::dlclose(handle);
    throw Exception("Cannot load the dialogs' module " + module + ": it has no view to open.");
  }
  view_ = open(&argc, argv);
}

LoadedView::~LoadedView() { close_(view_); }

}  // namespace qel::platform
