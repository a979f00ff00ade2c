// A byte stream from the page's side of the bridge: first through the frame
// decoder in pieces (every frame it gives must survive encoding and decoding
// again unchanged), then through a channel on a socket pair, serving the
// calls it holds or waiting in a call of its own, with nested calls back.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Platform/bridge/BridgeChannel.h"
#include "Platform/bridge/BridgeFrame.h"

using gf::bridge::BridgeChannel;
using gf::bridge::Frame;
using gf::bridge::FrameDecoder;

namespace {

bool sameFrame(const Frame& a, const Frame& b) {
  return a.type == b.type && a.ok == b.ok && a.id == b.id && a.name == b.name &&
         a.body == b.body;
}

void decodeInPieces(const char* bytes, std::size_t size, std::size_t piece) {
  FrameDecoder decoder;
  std::size_t fed = 0;
  for (;;) {
    Frame frame;
    const FrameDecoder::Result result = decoder.Next(frame);
    if (result == FrameDecoder::Result::Malformed) return;
    if (result == FrameDecoder::Result::Complete) {
      FrameDecoder again;
      const std::string encoded = gf::bridge::EncodeFrame(frame);
      again.Feed(encoded.data(), encoded.size());
      Frame back;
      if (again.Next(back) != FrameDecoder::Result::Complete || !sameFrame(frame, back) ||
          again.HasBufferedBytes())
        std::abort();
      continue;
    }
    if (fed == size) return;
    const std::size_t take = piece < size - fed ? piece : size - fed;
    decoder.Feed(bytes + fed, take);
    fed += take;
  }
}

void runChannel(const char* bytes, std::size_t size, bool call) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  // The whole stream is there before the channel reads, then the page's
  // side stops sending: every wait ends at once.
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fds[1], bytes + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);
  {
    BridgeChannel channel(fds[0]);
    channel.SetReplyLimit(std::chrono::milliseconds(50));
    int nested = 0;
    channel.SetCallHandler([&channel, &nested](const std::string& name, const std::string& body) {
      // A call may call the page again before it answers.
      if (!name.empty() && name[0] == 'n' && nested < 4) {
        ++nested;
        const BridgeChannel::Result inner =
            channel.Call(name.substr(1), body, std::chrono::milliseconds(50));
        --nested;
        return BridgeChannel::Answer{inner.status == BridgeChannel::Status::Ok, inner.text};
      }
      return BridgeChannel::Answer{true, name};
    });
    channel.SetHelloHandler([](const Frame&) {});
    if (call)
      channel.Call("call", "body", std::chrono::milliseconds(50));
    else
      channel.ServeAvailable();
  }
  ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  static const std::size_t pieces[] = {1, 3, 7, 64, 4096};
  decodeInPieces(bytes, length, pieces[(switches >> 1) % 5]);
  runChannel(bytes, length, (switches & 1) != 0);
  return 0;
}
