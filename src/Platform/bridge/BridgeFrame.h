#pragma once

#include <cstdint>
#include <string>

namespace gf::bridge {

// One message between the editor page's process and the application.
// On the wire: a 4-byte big-endian length of what follows, then the type,
// a flags byte, an 8-byte big-endian id, a 4-byte big-endian name length,
// the name and the body (the rest). Texts are bytes of any value.
struct Frame {
  enum class Type : std::uint8_t { Hello = 1, Call = 2, Reply = 3 };

  Type type = Type::Call;
  bool ok = true;          // Reply: whether the callee produced a result
  std::uint64_t id = 0;    // Call: chosen by the caller; Reply: the call's id
  std::string name;        // Hello: the token; Call: the method
  std::string body;        // Hello: the page id; Call: the argument; Reply: the result
};

// Frames larger than this are refused as malformed, so a bad length cannot
// make a reader allocate without bound.
constexpr std::uint32_t kMaxFrameBytes = 256u * 1024u * 1024u;

std::string EncodeFrame(const Frame& frame);

// Collects bytes as they arrive and cuts them into frames.
class FrameDecoder {
 public:
  enum class Result { NeedMore, Complete, Malformed };

  void Feed(const char* data, std::size_t size);
  // Takes the next whole frame out of the buffer. After Malformed the
  // stream cannot be resynchronised: the connection must be dropped.
  Result Next(Frame& frame);
  bool HasBufferedBytes() const { return consumed_ < buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;
  bool broken_ = false;
};

}  // namespace gf::bridge
