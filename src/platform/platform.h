#pragma once

namespace qel::platform {

class Files;
class Processes;
class Shell;
class VersionResources;
class SystemInfo;
class ProxySettings;
class NetworkPaths;
class Clock;
class UserPrompts;
class HttpClientFactory;

// Everything through which the logic reaches the system, handed to the
// dialogs by reference. The program hands in the POSIX, curl and Qt set;
// tests hand in fakes. Every referenced object must outlive the users of
// the aggregate.
struct Platform {
  Files& files;
  Processes& processes;
  Shell& shell;
  VersionResources& versions;
  SystemInfo& system;
  ProxySettings& proxy;
  NetworkPaths& network_paths;
  Clock& clock;
  UserPrompts& prompts;
  HttpClientFactory& http;
};

}  // namespace qel::platform
