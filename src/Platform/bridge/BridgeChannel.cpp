/*
 * Exchanges framed calls and replies with a peer over one non-blocking socket. Call sends a
 * request and, until its reply arrives, serves the peer's own calls through Handle and Serve;
 * their handlers may use Call again, so calls nest. Both reading paths, ReadSome and
 * ServeAvailable, feed one shared decoder, from which Call and Drain take whole frames. A broken
 * stream or socket ends in Close, after which open_ stays false and the loops stop.
 */
#include "Platform/bridge/BridgeChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace gf::bridge {
namespace {

// A deadline already passed gives 0, which makes poll return at once; a negative number would make
// it wait for ever.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

}  // namespace

// Send and ServeAvailable rely on the non-blocking mode: they take EAGAIN as the sign that the
// socket is full or empty. If the mode cannot be set, the channel starts closed.
BridgeChannel::BridgeChannel(int fd) : fd_(fd) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (fd_ < 0 || flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) open_ = false;
}

BridgeChannel::~BridgeChannel() {
  if (fd_ >= 0) ::close(fd_);
}

void BridgeChannel::Close() {
  if (!open_) return;
  // Cleared before the handler runs, so a Close from inside the handler returns at once and the
  // handler runs once only.
  open_ = false;
  // The descriptor stays allocated until destruction, so a watch on it can
  // never see a new socket under the same number.
  ::shutdown(fd_, SHUT_RDWR);
  if (closedHandler_) closedHandler_();
}

// Reads whatever arrives within the silence allowed (no value: forever).
BridgeChannel::Wait BridgeChannel::ReadSome(std::optional<std::chrono::milliseconds> silence) {
  const auto deadline = Clock::now() + silence.value_or(std::chrono::milliseconds(0));
  for (;;) {
    if (!open_) return Wait::Closed;
    pollfd want{fd_, POLLIN, 0};
    const int timeout = silence ? remainingMs(deadline) : -1;
    const int ready = ::poll(&want, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      Close();
      return Wait::Closed;
    }
    if (ready == 0) return Wait::TimedOut;
    char buffer[65536];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(buffer, static_cast<std::size_t>(got));
      return Wait::Ready;
    }
    // Readiness can prove false by the time of the read; polling again uses what is left of the
    // same deadline.
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    Close();
    return Wait::Closed;
  }
}

// Writes the whole frame. While the socket is full it keeps reading, so two
// sides sending large frames at once cannot block each other.
bool BridgeChannel::Send(const Frame& frame, std::optional<std::chrono::milliseconds> silence) {
  if (!open_) return false;
  const std::string bytes = EncodeFrame(frame);
  std::size_t sent = 0;
  auto deadline = Clock::now() + silence.value_or(std::chrono::milliseconds(0));
  while (sent < bytes.size()) {
    const ssize_t wrote =
        ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      // The limit is on silence, not on the whole transfer: each piece written starts it afresh.
      deadline = Clock::now() + silence.value_or(std::chrono::milliseconds(0));
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Close();
      return false;
    }
    pollfd want{fd_, POLLOUT | POLLIN, 0};
    const int ready = ::poll(&want, 1, silence ? remainingMs(deadline) : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // A frame cut short leaves the stream unreadable for the peer.
      Close();
      return false;
    }
    // This only fills the decoder. No frame is handled here, so no handler can start another frame
    // in the middle of this one.
    if ((want.revents & POLLIN) != 0 && ReadSome(std::chrono::milliseconds(0)) == Wait::Closed)
      return false;
    if ((want.revents & (POLLERR | POLLNVAL)) != 0 && (want.revents & POLLOUT) == 0) {
      Close();
      return false;
    }
  }
  return true;
}

// Each call gets a reply, even without a handler or when the handler throws a standard exception;
// the peer then sees a failed call instead of waiting.
void BridgeChannel::Serve(const Frame& call) {
  Answer answer{false, {}};
  if (callHandler_) {
    try {
      answer = callHandler_(call.name, call.body);
    } catch (const std::exception&) {
      answer = Answer{false, {}};
    }
  }
  Frame reply;
  reply.type = Frame::Type::Reply;
  reply.ok = answer.ok;
  // The peer matches the reply to its call by this id.
  reply.id = call.id;
  reply.body = std::move(answer.text);
  // The result needs no check: a failed Send leaves open_ false, which Drain and Call test after
  // Handle.
  Send(reply, replyLimit_);
}

void BridgeChannel::Handle(const Frame& frame) {
  switch (frame.type) {
    case Frame::Type::Call:
      Serve(frame);
      return;
    case Frame::Type::Hello:
      if (helloHandler_) helloHandler_(frame);
      return;
    case Frame::Type::Reply:
      // A reply nobody waits for: the late answer of a call given up.
      return;
  }
}

// Tells a reply that a call further up the stack still needs from one whose call has given up.
bool BridgeChannel::AwaitedByAnOuterCall(std::uint64_t id) const {
  return std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end();
}

// Serves every whole frame in the buffer; false when the stream broke.
bool BridgeChannel::Drain() {
  Frame frame;
  for (;;) {
    switch (decoder_.Next(frame)) {
      case FrameDecoder::Result::NeedMore:
        return true;
      case FrameDecoder::Result::Malformed:
        Close();
        return false;
      case FrameDecoder::Result::Complete:
        Handle(frame);
        // The handler may have closed the channel; frames still in the decoder are then left
        // unserved.
        if (!open_) return false;
        break;
    }
  }
}

BridgeChannel::Result BridgeChannel::Call(const std::string& name, const std::string& body,
                                          std::optional<std::chrono::milliseconds> silence) {
  Frame call;
  call.type = Frame::Type::Call;
  call.id = ++lastId_;
  call.name = name;
  call.body = body;
  // Send dispatches no frames, so the reply cannot be missed although the id is only entered in
  // waiting_ afterwards.
  if (!open_ || !Send(call, silence)) return Result{Status::Closed, {}};

  ++depth_;
  waiting_.push_back(call.id);
  Result result{Status::Closed, {}};
  for (bool waiting = true; waiting;) {
    // A call served meanwhile may have read this call's reply while it
    // waited for its own.
    const auto early = earlyReplies_.find(call.id);
    if (early != earlyReplies_.end()) {
      result = Result{early->second.ok ? Status::Ok : Status::Failed, std::move(early->second.body)};
      earlyReplies_.erase(early);
      break;
    }
    Frame frame;
    switch (decoder_.Next(frame)) {
      case FrameDecoder::Result::Complete:
        // Only replies are compared: the peer numbers its own calls, so a call from it may carry
        // the same id.
        if (frame.type == Frame::Type::Reply && frame.id == call.id) {
          result = Result{frame.ok ? Status::Ok : Status::Failed, std::move(frame.body)};
          waiting = false;
        } else if (frame.type == Frame::Type::Reply && AwaitedByAnOuterCall(frame.id)) {
          earlyReplies_[frame.id] = std::move(frame);
        } else {
          Handle(frame);
          // The result is still Closed from its initial value.
          if (!open_) waiting = false;
        }
        break;
      case FrameDecoder::Result::Malformed:
        Close();
        result.status = Status::Malformed;
        waiting = false;
        break;
      case FrameDecoder::Result::NeedMore:
        // Each read gets the full silence again, so a peer that keeps sending can hold the call
        // longer than that in total.
        switch (ReadSome(silence)) {
          case Wait::Ready:
            break;
          case Wait::TimedOut:
            // The channel stays open after a time-out; Handle drops the reply if it comes later.
            result.status = Status::TimedOut;
            waiting = false;
            break;
          case Wait::Closed:
            result.status = Status::Closed;
            waiting = false;
            break;
        }
        break;
    }
  }
  // Nested calls end innermost first, so the last entry is this call's.
  waiting_.pop_back();
  // Removes a reply stored for this call that the loop never took, as when a handler closed the
  // channel.
  earlyReplies_.erase(call.id);
  --depth_;
  // Bytes already in the decoder no longer make the socket readable, so a watch on it would not
  // report them. Only the outermost call tells the owner; until then an outer loop still takes
  // frames itself.
  if (depth_ == 0 && open_ && decoder_.HasBufferedBytes() && bufferedHandler_) bufferedHandler_();
  return result;
}

// The token travels in the name field and the page id in the body; with no silence limit, a full
// socket is waited on indefinitely.
bool BridgeChannel::SendHello(const std::string& token, const std::string& pageId) {
  Frame hello;
  hello.type = Frame::Type::Hello;
  hello.name = token;
  hello.body = pageId;
  return Send(hello, std::nullopt);
}

// Empties the socket before handling a frame. With nothing new to read it still drains the
// decoder, and so serves frames that a Call left there. False means the channel is closed.
bool BridgeChannel::ServeAvailable() {
  while (open_) {
    char buffer[65536];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream: serve what came before it, then close.
    Drain();
    Close();
    return false;
  }
  return open_ && Drain();
}

}  // namespace gf::bridge
