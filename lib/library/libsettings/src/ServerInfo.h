#pragma once

#include <string>

// One stored publishing server or Korvo account (Protocol 7).
class ServerInfo {
 public:
  ServerInfo() = default;
  // A copy starts without FallbackPass and Foreign: those belong to the
  // record the table holds. Assignment and moves keep every field.
  ServerInfo(const ServerInfo& other);
  ServerInfo(ServerInfo&& other) noexcept = default;
  ServerInfo& operator=(const ServerInfo& other) = default;
  ServerInfo& operator=(ServerInfo&& other) noexcept = default;
  ~ServerInfo() = default;

  int GetServerId() const { return IDServer; }
  const std::string& GetUrl() const { return Url; }
  const std::string& GetServerUser() const { return ServerUser; }
  // FallbackPass stands in while ServerPass is empty.
  const std::string& GetServerPass() const { return ServerPass.empty() ? FallbackPass : ServerPass; }
  int GetProtocol() const { return Protocol; }
  int GetPort() const { return port; }
  const std::string& GetComment() const { return comment; }
  bool GetPassive() const { return PassiveMode; }
  bool GetModDateUp() const { return ModDateSet; }
  bool GetModDateDown() const { return ModDateGet; }
  // Bit 0 of CurlSwitches: do not verify the TLS peer.
  bool GetInsecureSwitch() const { return (CurlSwitches & kInsecureBit) != 0; }
  void SetInsecureSwitch(bool insecure);

  static constexpr int kInsecureBit = 1;

  int IDServer = -1;
  std::string ServerName = "Enter a nickname for this server";
  std::string Url;
  std::string ServerUser;
  std::string ServerPass;
  std::string FallbackPass;
  int Protocol = 0;
  std::string localDir;
  std::string remoteDir;
  int port = 21;
  int connections = 1;
  std::string comment = "Insert a comment about the server here";
  int IDProxy = -1;
  bool PassiveMode = false;
  bool ModDateSet = false;
  bool ModDateGet = false;
  bool Foreign = false;
  int IDApp = -1;
  int CurlSwitches = 0;
};
