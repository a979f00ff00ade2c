#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/bridge/BridgeFrame.h"

namespace gf::bridge {

// One end of the bridge socket. Calls are synchronous and nest strictly:
// while a side waits for its reply it serves the calls the other side makes
// meanwhile, so a page call may call native code that calls the page again.
// Both sides may call at once: a reply that comes while an inner call
// waits is kept for the outer call it answers.
// Used from one thread only; nothing here runs a main loop.
class BridgeChannel {
 public:
  struct Answer {
    bool ok = true;
    std::string text;
  };
  using CallHandler = std::function<Answer(const std::string& name, const std::string& body)>;
  using HelloHandler = std::function<void(const Frame& hello)>;
  using Notifier = std::function<void()>;

  enum class Status { Ok, Failed, TimedOut, Closed, Malformed };
  struct Result {
    Status status = Status::Closed;
    std::string text;  // the peer's result when Ok or Failed
  };

  // Takes ownership of a connected stream socket.
  explicit BridgeChannel(int fd);
  ~BridgeChannel();
  BridgeChannel(const BridgeChannel&) = delete;
  BridgeChannel& operator=(const BridgeChannel&) = delete;

  void SetCallHandler(CallHandler handler) { callHandler_ = std::move(handler); }
  void SetHelloHandler(HelloHandler handler) { helloHandler_ = std::move(handler); }
  // Runs once when the channel stops being usable. It must not destroy the
  // channel: the caller may still be inside it.
  void SetClosedHandler(Notifier handler) { closedHandler_ = std::move(handler); }
  // Runs when a finished outermost call left bytes of further frames in the
  // buffer: the socket will not signal them again, so ServeAvailable must
  // be run soon.
  void SetBufferedHandler(Notifier handler) { bufferedHandler_ = std::move(handler); }
  // How long a reply to the peer may wait for room in the socket.
  void SetReplyLimit(std::optional<std::chrono::milliseconds> limit) { replyLimit_ = limit; }

  // Sends a call and waits for its reply. silence: how long the peer may
  // stay silent before the call is given up (its late reply is then
  // dropped by id); no value waits without limit.
  Result Call(const std::string& name, const std::string& body,
              std::optional<std::chrono::milliseconds> silence);

  bool SendHello(const std::string& token, const std::string& pageId);

  // For an idle watch: reads what the socket has without blocking and
  // serves every whole frame. False once the channel is unusable.
  bool ServeAvailable();

  bool IsOpen() const { return open_; }
  int Fd() const { return fd_; }
  // Calls of this side still waiting for their reply.
  int Depth() const { return depth_; }
  void Close();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Wait { Ready, TimedOut, Closed };

  bool Send(const Frame& frame, std::optional<std::chrono::milliseconds> silence);
  Wait ReadSome(std::optional<std::chrono::milliseconds> silence);
  bool Drain();
  void Handle(const Frame& frame);
  void Serve(const Frame& call);
  bool AwaitedByAnOuterCall(std::uint64_t id) const;

  int fd_;
  bool open_ = true;
  int depth_ = 0;
  std::uint64_t lastId_ = 0;
  // Ids of this side's calls waiting for their reply, innermost last, and
  // the replies that came for outer ones while an inner call waited.
  std::vector<std::uint64_t> waiting_;
  std::map<std::uint64_t, Frame> earlyReplies_;
  FrameDecoder decoder_;
  CallHandler callHandler_;
  HelloHandler helloHandler_;
  Notifier closedHandler_;
  Notifier bufferedHandler_;
  std::optional<std::chrono::milliseconds> replyLimit_;
};

}  // namespace gf::bridge
