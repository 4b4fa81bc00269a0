#pragma once

#include <curl/curl.h>

#include <memory>

namespace qel::platform::curl {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ShareDeleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Move-only owners of libcurl handles.
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// A new easy handle; libcurl is initialised globally on the first call.
// Raises qel::Exception when libcurl cannot make one.
EasyHandle NewEasyHandle();

// A new share handle that shares nothing yet; libcurl is initialised
// globally on the first call. Raises qel::Exception when libcurl cannot
// make one.
ShareHandle NewShareHandle();

// Appends `line` to `list`. Raises qel::Exception when out of memory.
void AppendHeader(HeaderList& list, const char* line);

}  // namespace qel::platform::curl
