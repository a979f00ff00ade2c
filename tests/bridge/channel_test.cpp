/*
 * Tests BridgeChannel over a real Unix socket pair, with the channel under test, called self, on
 * the test's own thread. The far end is either a Peer, a second channel served on its own thread,
 * or a RawPeer, which reads and writes single frames so that a test can choose ids, order and bad
 * bytes. Handlers are installed before the peer thread starts or the first call goes out. Results
 * written by a helper thread are mostly checked after that thread has been joined.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/bridge/BridgeChannel.h"
#include "TestTime.h"

namespace {

using namespace std::chrono_literals;
using gf::bridge::BridgeChannel;
using gf::bridge::EncodeFrame;
using gf::bridge::Frame;
using gf::bridge::FrameDecoder;
using Status = BridgeChannel::Status;

// Only creates the two descriptors; each test hands one to each end. The check is an EXPECT
// because a constructor cannot use the ASSERT macros, which return from the function.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)); }
};

// The other end, served on a thread of its own as the web process would.
class Peer {
 public:
  explicit Peer(int fd) : channel(fd) {}
  ~Peer() { Stop(); }

  // Runs first, if given, on the peer thread before the serving loop, so a test can have the peer
  // make a call of its own. Install the call handler before Start, so that the thread never sees
  // it change.
  void Start(std::function<void(BridgeChannel&)> first = nullptr) {
    thread_ = std::thread([this, first] {
      if (first) first(channel);
      while (!stop_ && channel.IsOpen()) {
        // The 20 ms limit lets an idle thread look at stop_ again; with an endless poll, Stop
        // would hang in join whenever the other side sent nothing.
        pollfd want{channel.Fd(), POLLIN, 0};
        if (::poll(&want, 1, 20) > 0) channel.ServeAvailable();
      }
    });
  }
  // Can be called twice, as a test's own Stop is followed by the destructor's: the second time the
  // thread is no longer joinable. A handler or call still running on the thread has to finish
  // first.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  BridgeChannel channel;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An end that speaks raw frames, for replies the channel would never send.
class RawPeer {
 public:
  explicit RawPeer(int fd) : fd_(fd) {}
  ~RawPeer() { Close(); }
  Frame Read() {
    Frame frame;
    // The decoder is asked before the socket is read, so a second frame that came with the last
    // read is returned at once and does not wait for more bytes. A closed or failing socket gives
    // a default Frame.
    while (decoder_.Next(frame) != FrameDecoder::Result::Complete) {
      char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return Frame{};
      decoder_.Feed(buffer, static_cast<std::size_t>(got));
    }
    return frame;
  }
  // Expects a single write to take all the bytes, which holds for the small frames used here.
  // Frames joined into one string reach the socket together.
  void Write(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd_, bytes.data(), bytes.size()));
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Reset so that the destructor does not close the number again after an explicit Close; by
    // then it could belong to another descriptor.
    fd_ = -1;
  }

 private:
  int fd_;
  FrameDecoder decoder_;
};

Frame reply(std::uint64_t id, const std::string& body, bool ok = true) {
  return Frame{Frame::Type::Reply, ok, id, "", body};
}

TEST(BridgeChannel, CallGetsThePeersAnswer) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  Peer peer(pair.fds[1]);
  peer.channel.SetCallHandler([](const std::string& name, const std::string& body) {
    return BridgeChannel::Answer{name != "refuse", name + ":" + body};
  });
  peer.Start();

  // The explicit lengths keep the zero byte inside the text: "echo:" is 5 bytes and the body 3, so
  // 8 must come back.
  auto result = self.Call("echo", std::string("a\0b", 3), 5s);
  EXPECT_EQ(Status::Ok, result.status);
  EXPECT_EQ(std::string("echo:a\0b", 8), result.text);
  result = self.Call("refuse", "x", 5s);
  EXPECT_EQ(Status::Failed, result.status);
  // An answer with ok false must end the call like a good one, leaving no call counted as waiting.
  EXPECT_EQ(0, self.Depth());
}

// page -> native -> page -> native, each waiting side serving the other.
TEST(BridgeChannel, CallsNestBothWays) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  Peer peer(pair.fds[1]);
  int deepest = 0;
  // Each handler calls back with the level less one until it reaches 0. Starting from "5" the peer
  // serves 5, 3 and 1 and self serves 4, 2 and 0, and the levels are joined on the way back.
  auto nest = [](BridgeChannel& channel, int& deepestSeen) {
    return [&channel, &deepestSeen](const std::string&, const std::string& body) {
      const int level = std::stoi(body);
      deepestSeen = std::max(deepestSeen, channel.Depth());
      if (level == 0) return BridgeChannel::Answer{true, "0"};
      const auto inner = channel.Call("nest", std::to_string(level - 1), 5s);
      return BridgeChannel::Answer{true, body + ":" + inner.text};
    };
  };
  int peerDeepest = 0;
  self.SetCallHandler(nest(self, deepest));
  peer.channel.SetCallHandler(nest(peer.channel, peerDeepest));
  peer.Start();

  const auto result = self.Call("nest", "5", 5s);
  EXPECT_EQ(Status::Ok, result.status);
  EXPECT_EQ("5:4:3:2:1:0", result.text);
  // Joins the peer thread, so that peerDeepest can be read here without a race.
  peer.Stop();
  // The innermost call was served while three of this side's calls waited.
  EXPECT_EQ(3, deepest);
  // While the peer serves level 1, its own calls with 4 and 2 are waiting, which makes two.
  EXPECT_EQ(2, peerDeepest);
  EXPECT_EQ(0, self.Depth());
}

TEST(BridgeChannel, SilentPeerTimesOutAndItsLateReplyIsDropped) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  Peer peer(pair.fds[1]);
  // The busy answer is held until the call has given up: only its own
  // timeout can end that call. Bounded, should the test stop before.
  std::promise<void> answer;
  // Shared because the handler is stored as a std::function, which needs a copyable lambda; a
  // plain future can only be moved.
  const std::shared_future<void> answered = answer.get_future().share();
  peer.channel.SetCallHandler([answered](const std::string& name, const std::string& body) {
    if (name == "busy") answered.wait_for(gf::test::scaled(10s));
    return BridgeChannel::Answer{true, name + ":" + body};
  });
  peer.Start();

  const auto started = std::chrono::steady_clock::now();
  const auto given = self.Call("busy", "1", 150ms);
  EXPECT_EQ(Status::TimedOut, given.status);
  EXPECT_LT(std::chrono::steady_clock::now() - started, gf::test::scaled(550ms));
  // A timeout ends only that call. The channel stays open, and the late answer must be skipped by
  // its id.
  EXPECT_TRUE(self.IsOpen());
  answer.set_value();

  // The busy call's answer arrives first and is not taken for this one.
  const auto next = self.Call("echo", "2", gf::test::scaled(5s));
  EXPECT_EQ(Status::Ok, next.status);
  EXPECT_EQ("echo:2", next.text);
}

TEST(BridgeChannel, RepliesWithUnknownIdsAreDropped) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  RawPeer peer(pair.fds[1]);
  std::thread answer([&] {
    const Frame call = peer.Read();
    // All three replies arrive in one write, the wrong ones first: one id 100 too high, one zero,
    // then the id of the call. Taking the first reply that comes would give "stale".
    peer.Write(EncodeFrame(reply(call.id + 100, "stale")) + EncodeFrame(reply(0, "zero")) +
               EncodeFrame(reply(call.id, "mine")));
  });
  const auto result = self.Call("m", "", 5s);
  answer.join();
  EXPECT_EQ(Status::Ok, result.status);
  EXPECT_EQ("mine", result.text);
}

// Both sides call at once: the peer serves our call while its own waits,
// so our reply can come while we serve its call with a call of ours. The
// reply is kept for the outer call, which would otherwise wait for ever.
TEST(BridgeChannel, AReplyForAnOuterCallThatComesDuringAnInnerOneIsKept) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  self.SetCallHandler([&](const std::string& name, const std::string&) {
    const auto inner = self.Call("inner", "", 5s);
    return BridgeChannel::Answer{true, name + ":" + inner.text};
  });
  RawPeer peer(pair.fds[1]);
  Frame served;
  std::thread crossing([&] {
    const Frame outer = peer.Read();
    peer.Write(EncodeFrame(Frame{Frame::Type::Call, true, 9, "theirs", ""}));
    const Frame inner = peer.Read();
    // The outer reply is sent first, while self is waiting for the inner one. The inner call must
    // pass over it yet keep it, return "inner answer", and leave "outer answer" for the outer
    // call.
    peer.Write(EncodeFrame(reply(outer.id, "outer answer")) + EncodeFrame(reply(inner.id, "inner answer")));
    served = peer.Read();
  });
  const auto result = self.Call("outer", "", 5s);
  crossing.join();
  EXPECT_EQ(Status::Ok, result.status);
  EXPECT_EQ("outer answer", result.text);
  EXPECT_EQ(9u, served.id);
  EXPECT_EQ("theirs:inner answer", served.body);
  EXPECT_EQ(0, self.Depth());
}

TEST(BridgeChannel, PeerGoneEndsTheWaitAtOnce) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  int closedCalls = 0;
  self.SetClosedHandler([&] { ++closedCalls; });
  RawPeer peer(pair.fds[1]);
  std::thread gone([&] {
    // Waits for the call to arrive before closing, so that self is already in its wait when the
    // peer goes.
    peer.Read();
    peer.Close();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = self.Call("m", "", 20s);
  gone.join();
  EXPECT_EQ(Status::Closed, result.status);
  // Far below the 20 s limit of the call, so only the closed socket can have ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(self.IsOpen());
  EXPECT_EQ(Status::Closed, self.Call("again", "", 1s).status);
  EXPECT_FALSE(self.ServeAvailable());
  // The later Call and ServeAvailable also find the channel closed, but the handler must not run
  // again for them.
  EXPECT_EQ(1, closedCalls);
}

TEST(BridgeChannel, MalformedFrameClosesTheChannel) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  RawPeer peer(pair.fds[1]);
  std::thread garbage([&] {
    peer.Read();
    // The literal starts with zero bytes, so its length of 6 has to be given; without it the
    // string would be empty. With the 12 zero bytes, 18 bytes are sent.
    peer.Write(std::string("\x00\x00\x00\x0e\x07\x01", 6) + std::string(12, '\0'));
  });
  const auto result = self.Call("m", "", 5s);
  garbage.join();
  EXPECT_EQ(Status::Malformed, result.status);
  EXPECT_FALSE(self.IsOpen());
}

// Both sides send a large call at the same moment: neither may block the
// other while its socket is full.
TEST(BridgeChannel, CrossedLargeCallsBothComplete) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  Peer peer(pair.fds[1]);
  // Five million bytes are meant to be more than a socket buffer holds, so each side has to read
  // while it is still writing. The handlers answer with the size only, which shows that the whole
  // body arrived.
  const std::string big(5 * 1000 * 1000, 'b');
  auto size = [](const std::string&, const std::string& body) {
    return BridgeChannel::Answer{true, std::to_string(body.size())};
  };
  self.SetCallHandler(size);
  peer.channel.SetCallHandler(size);
  BridgeChannel::Result peerResult;
  peer.Start([&](BridgeChannel& channel) { peerResult = channel.Call("big", big, 10s); });

  const auto result = self.Call("big", big, 10s);
  // The peer's call may still wait for our idle side to serve it.
  for (int i = 0; i < 100 && peerResult.text.empty(); ++i) {
    pollfd want{self.Fd(), POLLIN, 0};
    if (::poll(&want, 1, 50) > 0) self.ServeAvailable();
  }
  peer.Stop();
  EXPECT_EQ(Status::Ok, result.status);
  EXPECT_EQ("5000000", result.text);
  EXPECT_EQ(Status::Ok, peerResult.status);
  EXPECT_EQ("5000000", peerResult.text);
}

TEST(BridgeChannel, FramesBehindAReplyAreAnnouncedAndServed) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  int announced = 0;
  self.SetBufferedHandler([&] { ++announced; });
  std::string served;
  self.SetCallHandler([&](const std::string& name, const std::string&) {
    served = name;
    return BridgeChannel::Answer{true, "done"};
  });
  RawPeer peer(pair.fds[1]);
  std::thread both([&] {
    const Frame call = peer.Read();
    // The reply and a new call go out in one write, so self may read both while it waits for the
    // reply only. Such a call no longer makes the descriptor readable, hence the buffered handler,
    // which tells the owner to call ServeAvailable.
    peer.Write(EncodeFrame(reply(call.id, "r")) +
               EncodeFrame(Frame{Frame::Type::Call, true, 77, "later", ""}));
  });
  ASSERT_EQ("r", self.Call("m", "", 5s).text);
  both.join();
  EXPECT_EQ(1, announced);
  // Announced but not yet served: the handler runs only once ServeAvailable is called.
  EXPECT_TRUE(served.empty());

  EXPECT_TRUE(self.ServeAvailable());
  EXPECT_EQ("later", served);
  const Frame answer = peer.Read();
  EXPECT_EQ(Frame::Type::Reply, answer.type);
  EXPECT_EQ(77u, answer.id);
  EXPECT_EQ("done", answer.body);
}

TEST(BridgeChannel, CallWithoutHandlerIsRefused) {
  SocketPair pair;
  BridgeChannel self(pair.fds[0]);
  RawPeer peer(pair.fds[1]);
  // No thread is needed here: the small frame fits in the socket buffer, so the write returns
  // before self reads it.
  peer.Write(EncodeFrame(Frame{Frame::Type::Call, true, 5, "anything", "x"}));
  pollfd want{self.Fd(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&want, 1, 5000));
  EXPECT_TRUE(self.ServeAvailable());
  const Frame answer = peer.Read();
  EXPECT_EQ(5u, answer.id);
  // The caller gets a reply under its own id, with ok false, and need not wait for its timeout.
  EXPECT_FALSE(answer.ok);
}

}  // namespace
