/*
 * Creates libcurl easy and share handles after one-time global initialisation and appends header
 * lines, raising qel::Exception on each failure.
 */
#include "platform/curl/curl_handles.h"

#include <mutex>

#include "platform/error.h"

namespace qel::platform::curl {
namespace {

void InitialiseOnce() {
  static std::once_flag once;
  // call_once runs curl_global_init only once; if it throws, the flag stays unset and a later call
  // tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw Exception("The HTTP library could not be initialised.");
    }
  });
}

}  // namespace

EasyHandle NewEasyHandle() {
  InitialiseOnce();
  EasyHandle handle(curl_easy_init());
  if (!handle) throw Exception("The HTTP library could not create a connection handle.");
  return handle;
}

ShareHandle NewShareHandle() {
  InitialiseOnce();
  ShareHandle handle(curl_share_init());
  if (!handle) throw Exception("The HTTP library could not create a connection cache.");
  return handle;
}

void AppendHeader(HeaderList& list, const char* line) {
  curl_slist* extended = curl_slist_append(list.get(), line);
  if (extended == nullptr) throw Exception("Out of memory while building the request headers.");
  (void)list.release();
  list.reset(extended);
}

}  // namespace qel::platform::curl
