/*
 * Turns a message into length-prefixed bytes and cuts an arriving byte stream back into messages.
 * A sender gets the whole frame as one string from EncodeFrame; a reader appends whatever it
 * received with Feed, then calls Next until that stops returning Complete. Next only moves
 * consumed_ past a frame it took, and Feed reclaims the space later. A bad header sets broken_,
 * after which Feed ignores input and Next keeps answering Malformed.
 */
#include "Platform/bridge/BridgeFrame.h"

namespace gf::bridge {
namespace {

// type + flags + id + name length
constexpr std::size_t kHeaderBytes = 1 + 1 + 8 + 4;
constexpr std::uint8_t kFlagOk = 0x01;

void putUint(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint64_t getUint(const std::string& in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  // The cast keeps bytes above 0x7f from being sign-extended into the higher bits. The bytes 00 00
  // 01 02 give 1 * 256 + 2 = 258.
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

bool isKnownType(std::uint8_t type) {
  return type == static_cast<std::uint8_t>(Frame::Type::Hello) ||
         type == static_cast<std::uint8_t>(Frame::Type::Call) ||
         type == static_cast<std::uint8_t>(Frame::Type::Reply);
}

}  // namespace

std::string EncodeFrame(const Frame& frame) {
  // The length does not count its own four bytes: the name "alert_" with the body "hi" gives 14 +
  // 6 + 2 = 22, so 26 bytes are sent.
  const std::size_t length = kHeaderBytes + frame.name.size() + frame.body.size();
  std::string out;
  out.reserve(4 + length);
  putUint(out, length, 4);
  out.push_back(static_cast<char>(frame.type));
  out.push_back(static_cast<char>(frame.ok ? kFlagOk : 0));
  putUint(out, frame.id, 8);
  putUint(out, frame.name.size(), 4);
  out += frame.name;
  out += frame.body;
  return out;
}

void FrameDecoder::Feed(const char* data, std::size_t size) {
  if (broken_) return;
  // Drop what was consumed before growing, so the buffer stays one frame big.
  if (consumed_ > 0 && consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > (1u << 20)) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(data, size);
}

FrameDecoder::Result FrameDecoder::Next(Frame& frame) {
  if (broken_) return Result::Malformed;
  const std::size_t available = buffer_.size() - consumed_;
  if (available < 4) return Result::NeedMore;
  const std::uint64_t length = getUint(buffer_, consumed_, 4);
  if (length < kHeaderBytes || length > kMaxFrameBytes) {
    broken_ = true;
    return Result::Malformed;
  }
  // consumed_ has not moved, so the same length is read again once Feed has added more.
  if (available < 4 + length) return Result::NeedMore;

  const std::size_t start = consumed_ + 4;
  const auto type = static_cast<std::uint8_t>(buffer_[start]);
  const auto flags = static_cast<std::uint8_t>(buffer_[start + 1]);
  const std::uint64_t nameLength = getUint(buffer_, start + 10, 4);
  // The subtraction cannot wrap, because a length below kHeaderBytes was refused above.
  if (!isKnownType(type) || (flags & ~kFlagOk) != 0 || nameLength > length - kHeaderBytes) {
    broken_ = true;
    return Result::Malformed;
  }
  frame.type = static_cast<Frame::Type>(type);
  frame.ok = (flags & kFlagOk) != 0;
  frame.id = getUint(buffer_, start + 2, 8);
  const std::size_t nameAt = start + kHeaderBytes;
  frame.name.assign(buffer_, nameAt, nameLength);
  frame.body.assign(buffer_, nameAt + nameLength, length - kHeaderBytes - nameLength);
  consumed_ = start + length;
  return Result::Complete;
}

}  // namespace gf::bridge
