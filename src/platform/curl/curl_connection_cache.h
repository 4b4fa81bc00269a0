#pragma once

#include <curl/curl.h>

#include <map>
#include <string>

#include "platform/curl/curl_handles.h"

namespace qel::platform::curl {

// The connections and TLS sessions that the clients of one factory share,
// so that the requests of a run reuse a connection for as long as its
// server keeps it. libcurl hands a cached connection only to a request for
// the same scheme, host and port by the same route (proxy, tunnel) with the
// same TLS settings, and only once it has checked that the connection is
// still open. A connection left idle for more than a few seconds is not
// reused.
//
// A cached connection outlives the client whose request made it, so libcurl
// reports its close here; the close is passed on to the client that holds
// the socket, if any. The connections are kept while the cache has
// clients: when the last one leaves they are closed, so that no server
// waits for a connection that nothing will use. Clients use the cache one
// at a time, on one thread. The cache must outlive its clients.
class ConnectionCache {
 public:
  // Told when libcurl closes a socket that it holds. May be called while
  // another client's request is in progress.
  class Holder {
   public:
    virtual void SocketClosed(curl_socket_t socket) = 0;

   protected:
    ~Holder() = default;
  };

  ConnectionCache() = default;
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  // A client joins the cache before it attaches an easy handle, and leaves
  // it once it has released its sockets and destroyed its handle.
  void Join() { ++clients_; }
  void Leave();

  // Lets the requests of `handle` take connections and TLS sessions from
  // the cache and leave theirs in it, and routes the close of every socket
  // they open through the cache. curl_easy_reset undoes it. Raises
  // qel::Exception when libcurl cannot set up the cache (first call only).
  void Attach(CURL* handle);

  // `socket`, just opened by libcurl for a request of `holder`, is held by
  // it until Release or its close. REQUIRES: `holder` releases its sockets
  // before it is destroyed.
  void Hold(curl_socket_t socket, Holder& holder);
  // The close of `socket` is no longer passed on to anyone.
  void Release(curl_socket_t socket);

  // The open socket of the cache's connections whose local end is
  // `local_ip`:`local_port` and whose peer is `peer_ip`:`peer_port` (as
  // libcurl names them); CURL_SOCKET_BAD when there is none.
  curl_socket_t SocketBetween(const std::string& local_ip, int local_port, const std::string& peer_ip,
                              int peer_port) const;

 private:
  static int CloseSocketCallback(void* self, curl_socket_t socket);

  // Every socket opened for the cache's connections and not closed yet,
  // with its holder (nullptr: none).
  std::map<curl_socket_t, Holder*> sockets_;
  int clients_ = 0;
  // Declared last: its cleanup closes the cached connections, whose closes
  // come back through sockets_.
  ShareHandle share_;
};

}  // namespace qel::platform::curl
