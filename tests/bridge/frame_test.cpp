/*
 * Checks the frame codec in both directions: what EncodeFrame writes, FrameDecoder must read back
 * field by field, whether the bytes arrive at once or singly. Hand-built headers then show that
 * bad sizes, types and flags are refused and that the decoder stays refused. The last test ties
 * the table of bridge methods to the function that looks them up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/bridge/BridgeFrame.h"
#include "Platform/bridge/BridgeMethods.h"

namespace {

using gf::bridge::EncodeFrame;
using gf::bridge::Frame;
using gf::bridge::FrameDecoder;

// The explicit size keeps the bytes behind an embedded NUL; built from the pointer alone,
// "a\0b\xff\x80" would end after its first byte.
std::string withNul(const char* text, std::size_t size) { return std::string(text, size); }

// The third id has eight different bytes, so a swapped or dropped byte shows. The body of 70000
// bytes exceeds 65535, so a length kept in 16 bits would fail.
const std::vector<Frame> kFrames = {
    {Frame::Type::Hello, true, 0, "token", "42"},
    {Frame::Type::Call, true, 1, "messageDispatch_", "{\"controller\":13000}"},
    {Frame::Type::Reply, false, 0xfedcba9876543210ULL, "", ""},
    {Frame::Type::Reply, true, 7, "", withNul("a\0b\xff\x80", 5)},
    {Frame::Type::Call, true, 8, withNul("n\0m", 3), std::string(70000, 'x')},
};

void expectSame(const Frame& want, const Frame& got, std::size_t index) {
  EXPECT_EQ(want.type, got.type) << "frame " << index;
  EXPECT_EQ(want.ok, got.ok) << "frame " << index;
  EXPECT_EQ(want.id, got.id) << "frame " << index;
  EXPECT_EQ(want.name, got.name) << "frame " << index;
  EXPECT_EQ(want.body, got.body) << "frame " << index;
}

TEST(BridgeFrame, RoundTripsWholeAndByteByByte) {
  std::string stream;
  for (const auto& frame : kFrames) stream += EncodeFrame(frame);

  FrameDecoder whole;
  whole.Feed(stream.data(), stream.size());
  Frame got;
  for (std::size_t i = 0; i < kFrames.size(); ++i) {
    ASSERT_EQ(FrameDecoder::Result::Complete, whole.Next(got)) << "frame " << i;
    expectSame(kFrames[i], got, i);
  }
  // Together these two show that the decoder consumed exactly what the encoder wrote, with nothing
  // left over after the last frame.
  EXPECT_EQ(FrameDecoder::Result::NeedMore, whole.Next(got));
  EXPECT_FALSE(whole.HasBufferedBytes());

  FrameDecoder trickle;
  std::size_t next = 0;
  for (const char byte : stream) {
    trickle.Feed(&byte, 1);
    // Next is asked after every single byte, so a frame cut at any point, even inside its length,
    // must not come out early or be called malformed.
    while (trickle.Next(got) == FrameDecoder::Result::Complete) {
      // Stops the test before kFrames is read past its end, should the decoder yield a frame too
      // many.
      ASSERT_LT(next, kFrames.size());
      expectSame(kFrames[next], got, next);
      ++next;
    }
  }
  EXPECT_EQ(kFrames.size(), next);
}

// Writes the start of a frame by hand, numbers with the high byte first. The length does not count
// its own four bytes: type 1, flags 1, id 8 and name length 4 make 14, the smallest valid value.
std::string header(std::uint32_t length, unsigned char type, unsigned char flags,
                   std::uint32_t nameLength) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(length >> shift));
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  out.append(8, '\0');
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(nameLength >> shift));
  return out;
}

TEST(BridgeFrame, RefusesMalformedFramesForGood) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case breaks one rule. In the last one a length of 16 leaves 16 - 14 = 2 bytes for the
  // name, which claims 3. The case over the limit supplies no body, so it must be refused from the
  // header alone.
  const std::vector<Case> cases = {
      {"length shorter than a header", header(13, 2, 1, 0)},
      {"length over the limit", header(gf::bridge::kMaxFrameBytes + 1, 2, 1, 0)},
      {"unknown type", header(14, 9, 1, 0)},
      {"type zero", header(14, 0, 1, 0)},
      {"unknown flag bits", header(14, 2, 3, 0)},
      {"name longer than the frame", header(16, 2, 1, 3) + "ab"},
  };
  for (const auto& c : cases) {
    FrameDecoder decoder;
    decoder.Feed(c.bytes.data(), c.bytes.size());
    Frame frame;
    EXPECT_EQ(FrameDecoder::Result::Malformed, decoder.Next(frame)) << c.what;
    // A sound frame fed afterwards must not revive the decoder, since after a bad header nothing
    // tells where the next frame begins.
    const std::string good = EncodeFrame(kFrames[1]);
    decoder.Feed(good.data(), good.size());
    EXPECT_EQ(FrameDecoder::Result::Malformed, decoder.Next(frame)) << c.what << " (after)";
  }
}

TEST(BridgeMethods, NamesThePageMethodsOnce) {
  EXPECT_EQ(33u, gf::bridge::kBridgeMethodCount);
  for (std::size_t i = 0; i < gf::bridge::kBridgeMethodCount; ++i) {
    const auto& method = gf::bridge::kBridgeMethods[i];
    // Comparing addresses also proves the names unique: of two entries with the same name, the
    // lookup could return only one.
    EXPECT_EQ(&method, gf::bridge::FindBridgeMethod(method.name)) << method.name;
  }
  // Exposed under a name the page sees, but no method behind it; and a
  // method the object has that the page must not reach.
  EXPECT_EQ(nullptr, gf::bridge::FindBridgeMethod("cleanCache_"));
  EXPECT_EQ(nullptr, gf::bridge::FindBridgeMethod("applyTheme_"));
  ASSERT_NE(nullptr, gf::bridge::FindBridgeMethod("isBrowserMode"));
  EXPECT_EQ(gf::bridge::ResultKind::Number, gf::bridge::FindBridgeMethod("isBrowserMode")->result);
}

}  // namespace
