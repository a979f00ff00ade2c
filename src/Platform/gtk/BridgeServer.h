#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/bridge/BridgeChannel.h"

namespace gf::platform::gtk {

// The application's end of the bridge: a private socket (in a folder only
// this user can enter) that each web process of the editor connects to,
// presenting the token it was given and the id of its page. Served on the
// GTK main loop.
class BridgeServer {
 public:
  using CallHandler = std::function<bridge::BridgeChannel::Answer(
      std::uint64_t pageId, const std::string& name, const std::string& body)>;

  BridgeServer();
  ~BridgeServer();  // closes every connection and removes the socket
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // False when no socket could be made (the reason went to stderr).
  bool Start();
  const std::string& SocketPath() const { return socketPath_; }
  const std::string& Token() const { return token_; }

  // Page calls (methods, trust questions, dialogs) of verified connections.
  void SetCallHandler(CallHandler handler) { handler_ = std::move(handler); }
  // The newest verified, open connection of the page, or none.
  std::shared_ptr<bridge::BridgeChannel> ChannelFor(std::uint64_t pageId) const;

  // Stops serving: later page calls get "" and calls into pages fail.
  void Shutdown();
  bool IsShutDown() const { return shutDown_; }

 private:
  struct Connection;

  void Accept();
  void Watch(const std::shared_ptr<Connection>& connection);
  void OnHello(Connection& connection, const bridge::Frame& hello);
  void Forget(const Connection& connection);

  std::string folder_;
  std::string socketPath_;
  std::string token_;
  int listenFd_ = -1;
  unsigned listenWatch_ = 0;
  bool shutDown_ = false;
  CallHandler handler_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace gf::platform::gtk
