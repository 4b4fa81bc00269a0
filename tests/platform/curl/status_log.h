#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace qel::platform {

// The status reports of a client, as "reason value" lines.
struct StatusLog {
  void Attach(HttpClient& client) {
    client.SetOnStatus([this](THookSocketReason reason, const std::string& value) {
      switch (reason) {
        case THookSocketReason::HR_Connect:
          lines.push_back("connect " + value);
          break;
        case THookSocketReason::HR_SocketClose:
          lines.push_back("close");
          break;
        case THookSocketReason::HR_Error:
          lines.push_back("error " + value);
          break;
      }
    });
  }

  // How many connections the client made.
  long Connects() const {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("connect "); });
  }

  std::vector<std::string> lines;
};

}  // namespace qel::platform
