/*
 * Opens a private Unix socket and serves page processes on the GLib main loop. Start makes the
 * token, the folder and the socket; Accept wraps each new connection in a channel, and Watch
 * serves it whenever bytes arrive. A connection must first send a hello, which OnHello checks
 * against the token, before its calls reach the handler or ChannelFor offers it. connections_ and
 * the event sources share ownership of each connection, so both must let go before it is freed.
 */
#include "Platform/gtk/BridgeServer.h"

#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gf::platform::gtk {

struct BridgeServer::Connection {
  std::shared_ptr<bridge::BridgeChannel> channel;
  bool verified = false;
  std::uint64_t pageId = 0;
  // GLib source ids for the socket watch and the pending idle run; 0 means there is none. They
  // must be cleared when a source ends, since Shutdown removes whatever is not 0.
  unsigned watch = 0;
  unsigned idle = 0;
};

namespace {

std::string randomToken() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those it
    // already has.
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) return {};
    filled += static_cast<std::size_t>(got);
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0xa7 becomes "a7", so 32 bytes give 64 characters.
    token.push_back(digits[byte >> 4]);
    token.push_back(digits[byte & 0x0f]);
  }
  return token;
}

// Goes through the whole text even after a difference, so the time taken does not show how many
// leading characters matched.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The kernel records these credentials when the socket connects; the peer does not send them
// itself.
bool peerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

std::string runtimeBase() {
  const char* runtime = g_get_user_runtime_dir();
  // GLib falls back to the cache folder when XDG_RUNTIME_DIR is unset; a
  // socket path must stay short, so prefer the temporary folder then.
  const char* fromEnv = g_getenv("XDG_RUNTIME_DIR");
  if (fromEnv != nullptr && fromEnv[0] == '/' && runtime != nullptr) return runtime;
  return g_get_tmp_dir();
}

}  // namespace

BridgeServer::BridgeServer() = default;

BridgeServer::~BridgeServer() {
  Shutdown();
  if (!socketPath_.empty()) g_unlink(socketPath_.c_str());
  // After the unlink, because rmdir removes only an empty folder.
  if (!folder_.empty()) g_rmdir(folder_.c_str());
}

bool BridgeServer::Start() {
  if (listenFd_ >= 0) return true;
  token_ = randomToken();
  if (token_.empty()) {
    std::fprintf(stderr, "Glintforge: no random bytes for the page bridge\n");
    return false;
  }
  const std::string pattern = runtimeBase() + "/glintforge-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  // The X characters are replaced in place, which is why the path was copied into a writable
  // buffer with its own terminating zero.
  if (g_mkdtemp_full(folder.data(), 0700) == nullptr) {
    std::fprintf(stderr, "Glintforge: cannot make the page bridge folder: %s\n",
                 std::strerror(errno));
    return false;
  }
  folder_ = folder.data();
  socketPath_ = folder_ + "/bridge";

  sockaddr_un address{};
  // A path of exactly this size is refused too, as the terminating zero needs a byte: with the 108
  // bytes Linux has, 107 characters fit.
  if (socketPath_.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "Glintforge: the page bridge path is too long: %s\n",
                 socketPath_.c_str());
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 ||
      ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0) {
    std::fprintf(stderr, "Glintforge: cannot open the page bridge socket: %s\n",
                 std::strerror(errno));
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  listenWatch_ = g_unix_fd_add(
      listenFd_, G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<BridgeServer*>(self)->Accept();
        return G_SOURCE_CONTINUE;
      },
      this);
  return true;
}

void BridgeServer::Accept() {
  for (;;) {
    // The listening socket does not block, so one wake-up takes every waiting connection and the
    // loop ends when accept4 has no more to give.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (shutDown_ || !peerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->channel = std::make_shared<bridge::BridgeChannel>(fd);
    Connection* raw = connection.get();
    connection->channel->SetHelloHandler(
        [this, raw](const bridge::Frame& hello) { OnHello(*raw, hello); });
    connection->channel->SetCallHandler(
        [this, raw](const std::string& name, const std::string& body) {
          // Checked at each call, not when the connection is made: calls that come before a good
          // hello, or after Shutdown, get a failed answer and never reach the handler.
          if (!raw->verified || shutDown_ || !handler_)
            return bridge::BridgeChannel::Answer{false, {}};
          return handler_(raw->pageId, name, body);
        });
    connections_.push_back(connection);
    Watch(connection);
  }
}

// One watch per connection; it owns a reference, released by its destroy
// notify, so the connection outlives any dispatch in progress.
void BridgeServer::Watch(const std::shared_ptr<Connection>& connection) {
  struct Data {
    BridgeServer* server;
    std::shared_ptr<Connection> connection;
  };
  // The channel stores this function and the connection owns the channel, so a shared pointer here
  // would form a cycle that keeps both alive. The weak one is locked only when the idle run is
  // scheduled.
  connection->channel->SetBufferedHandler([this, weak = std::weak_ptr<Connection>(connection)] {
    auto alive = weak.lock();
    // One pending run is enough, as ServeAvailable serves every whole frame it finds.
    if (!alive || alive->idle != 0) return;
    alive->idle = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<Data*>(data);
          // Cleared before serving, so that a call finishing inside ServeAvailable can schedule
          // the next run.
          watch->connection->idle = 0;
          if (!watch->connection->channel->ServeAvailable()) watch->server->Forget(*watch->connection);
          return G_SOURCE_REMOVE;
        },
        new Data{this, alive}, [](gpointer data) { delete static_cast<Data*>(data); });
  });
  connection->watch = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, connection->channel->Fd(),
      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* watch = static_cast<Data*>(data);
        Connection& connection = *watch->connection;
        if (connection.channel->ServeAvailable()) return G_SOURCE_CONTINUE;
        // Returning G_SOURCE_REMOVE ends this source, so its id must not stay behind for a later
        // g_source_remove.
        connection.watch = 0;
        watch->server->Forget(connection);
        return G_SOURCE_REMOVE;
      },
      new Data{this, connection}, [](gpointer data) { delete static_cast<Data*>(data); });
}

void BridgeServer::OnHello(Connection& connection, const bridge::Frame& hello) {
  // A connection is verified once: a second hello closes it, even with the right token, so it
  // cannot change its page id.
  if (connection.verified || !sameText(hello.name, token_)) {
    connection.channel->Close();
    return;
  }
  char* end = nullptr;
  const unsigned long long pageId = std::strtoull(hello.body.c_str(), &end, 10);
  // The whole body must be read as a number: "12" is taken, while "12x" leaves end at the x and
  // closes the connection.
  if (hello.body.empty() || end == nullptr || *end != '\0') {
    connection.channel->Close();
    return;
  }
  connection.pageId = pageId;
  connection.verified = true;
}

void BridgeServer::Forget(const Connection& connection) {
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [&](const std::shared_ptr<Connection>& known) {
                                      return known.get() == &connection;
                                    }),
                     connections_.end());
}

std::shared_ptr<bridge::BridgeChannel> BridgeServer::ChannelFor(std::uint64_t pageId) const {
  if (shutDown_) return nullptr;
  // New connections are appended, so searching from the back finds the latest one when a page has
  // connected again.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    const Connection& connection = **it;
    if (connection.verified && connection.pageId == pageId && connection.channel->IsOpen())
      return connection.channel;
  }
  return nullptr;
}

void BridgeServer::Shutdown() {
  if (shutDown_) return;
  // Set before anything is closed, so that page calls and ChannelFor are already refused while the
  // channels go down. It also makes a second call, such as the destructor's, do nothing.
  shutDown_ = true;
  if (listenWatch_ != 0) g_source_remove(listenWatch_);
  listenWatch_ = 0;
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  // Removing a watch drops its reference; the list holds the last ones.
  auto connections = std::move(connections_);
  for (auto& connection : connections) {
    connection->channel->Close();
    if (connection->watch != 0) g_source_remove(connection->watch);
    if (connection->idle != 0) g_source_remove(connection->idle);
    connection->watch = 0;
    connection->idle = 0;
  }
}

}  // namespace gf::platform::gtk
