/*
 * Drives the two chooser window controllers directly on the scripted toolkit. Items are added from
 * sound, damaged, missing and oversized pictures; the toolkit's journal then shows the size each
 * item got, and the logger shows the warnings. Another test compares both style tables with fixed
 * values. The last one takes the picture worker pool through its own destruction and through a
 * throwing job, where every submitted job must still deliver an answer.
 */
#include <cairo.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <chrono>
#include <thread>

#include "Delegates/LayoutChooserDelegate.h"
#include "Delegates/PictureWorkers.h"
#include "Delegates/WireframeChooserDelegate.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace gf::test {
namespace {

// The two window controllers on the scripted toolkit, with a logger that
// keeps its lines.
struct ChooserDelegateTest : ::testing::Test {
  TempFolder folder{"gf-chooser-delegates"};
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  RecordingLogger logger{&router};
  frontend::LayoutChooserDelegate layouts{toolkit, &router};
  frontend::WireframeChooserDelegate wireframes{toolkit, &router};

  ChooserDelegateTest() { router.AttachReceiver(eControllerLogger, &logger); }

  std::vector<Json::Value> journal(const std::string& call) const {
    std::vector<Json::Value> lines;
    for (const auto& line : toolkit.Journal()) {
      const Json::Value value = JsonHelper::ReadStringToJson(line);
      if (value["call"].asString() == call) lines.push_back(value);
    }
    return lines;
  }

  // A valid grey PNG of that size, all black, written without holding its
  // pixels: a few hundred kilobytes however many pixels it declares.
  std::string blackPng(const std::string& name, uint32_t side) const {
    // PNG stores its numbers with the high byte first: 9000 is 0x2328 and becomes 00 00 23 28.
    const auto bigEndian = [](uint32_t value) {
      return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The length in front counts the data alone, while the checksum covers type and data but not
    // the length. A reader rejects the chunk if either is off.
    const auto chunk = [&](const std::string& type, const std::string& data) {
      const std::string typed = type + data;
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                              static_cast<uInt>(typed.size()));
      return bigEndian(static_cast<uint32_t>(data.size())) + typed +
             bigEndian(static_cast<uint32_t>(crc));
    };
    std::string pixels;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // At 8 bits of grey each pixel is one byte, so a row takes side + 1 bytes. Filter byte 0 means
    // the row is stored unfiltered, which lets the same buffer serve for every row.
    const std::string row(side + 1, '\0');  // filter byte and the row
    std::string out(1 << 16, '\0');
    // Runs one pass more than there are rows. The extra pass at y == side feeds no input and asks
    // deflate to finish, which writes out what it still holds and closes the stream.
    for (uint32_t y = 0; y <= side; ++y) {
      const bool last = y == side;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
      stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
      // A completely filled output buffer may mean that more is waiting, so deflate is called
      // again until it leaves room.
      do {
        stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        pixels.append(out, 0, out.size() - stream.avail_out);
      } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // Width and height, then bit depth 8, followed by zeros for grey, the standard compression and
    // filter methods, and no interlacing.
    const std::string header = bigEndian(side) + bigEndian(side) + std::string{8, 0, 0, 0, 0};
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary)
        << "\x89PNG\r\n\x1a\n" << chunk("IHDR", header) << chunk("IDAT", pixels)
        << chunk("IEND", "");
    return path;
  }

  std::string png(const std::string& name, int width, int height) const {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const std::string path = folder / name;
    cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
    return path;
  }
};

TEST_F(ChooserDelegateTest, PicturesAreSizedAndUnreadableOnesCountAsEmptyWithOneWarning) {
  const std::string whole = png("whole.png", 40, 30);
  const std::string bytes = ReadFileBytes(whole);
  // A layout item is 300 wider and 50 higher than its picture: 40 by 30 gives 340 by 80. A
  // wireframe item keeps the width, and its height goes from 30 to 37 but stays 1 for 1, so no
  // fixed margin is added. An unreadable picture counts as 0 by 0, which leaves 300 by 50 and 0 by
  // 0. The 9000 by 9000 file is well formed, so its 81 million pixels are the reason to refuse it.
  const struct {
    std::string image;
    int layoutWidth, layoutHeight, wireframeWidth, wireframeHeight;
    bool warns;
  } cases[] = {
      {whole, 340, 80, 40, 37, false},
      {png("one.png", 1, 1), 301, 51, 1, 1, false},
      {folder.write("zero.png", ""), 300, 50, 0, 0, true},
      {folder.write("cut.png", bytes.substr(0, bytes.size() / 2)), 300, 50, 0, 0, true},
      {folder / "missing.png", 300, 50, 0, 0, true},
      // Gigabytes of pixels once decoded, at every start once installed.
      {blackPng("huge.png", 9000), 300, 50, 0, 0, true},
  };
  for (const auto& c : cases) {
    // The logger keeps its lines from case to case, so only differences count. The second reading,
    // between the two calls, gives each chooser its own number of warnings.
    const size_t before = logger.LinesOf(eMsgLoggerWarn).size();
    layouts.addLayout(c.image, "Layout", "about it", c.image + ".gf");
    const size_t afterLayout = logger.LinesOf(eMsgLoggerWarn).size();
    wireframes.addWireframe(c.image, "Wireframe", "about it", c.image + ".vnw");
    const auto warnings = logger.LinesOf(eMsgLoggerWarn);
    EXPECT_EQ(afterLayout - before, c.warns ? 1u : 0u) << c.image;
    EXPECT_EQ(warnings.size() - afterLayout, c.warns ? 1u : 0u) << c.image;
    if (c.warns) {
      EXPECT_NE(warnings.back().find(c.image), std::string::npos) << warnings.back();
    }
    // The journal grows with every case too. The last two entries belong to this one, the layout
    // first because it was added first; the size check keeps the index from dropping below zero.
    const auto added = journal("AddWindowItem");
    ASSERT_GE(added.size(), 2u);
    const Json::Value& layout = added[added.size() - 2];
    const Json::Value& wireframe = added.back();
    EXPECT_EQ(layout["window"], "layout_chooser");
    EXPECT_EQ(layout["width"].asInt(), c.layoutWidth) << c.image;
    EXPECT_EQ(layout["height"].asInt(), c.layoutHeight) << c.image;
    EXPECT_EQ(wireframe["window"], "wireframe_chooser");
    EXPECT_EQ(wireframe["width"].asInt(), c.wireframeWidth) << c.image;
    EXPECT_EQ(wireframe["height"].asInt(), c.wireframeHeight) << c.image;
  }
  // All six cases are listed, so a picture that cannot be read costs a warning but not the item.
  EXPECT_EQ(layouts.Items().size(), 6u);
  // The id comes from the last argument of addWireframe, not from the picture's path.
  EXPECT_EQ(wireframes.Items().back().imageUID(), folder / "huge.png.vnw");
  EXPECT_EQ(wireframes.Items().back().imageDescription(), "about it");
  EXPECT_EQ(layouts.Items().front().description(), "about it");
}

TEST_F(ChooserDelegateTest, SettingUpFollowsEachChoosersTable) {
  const auto layout = frontend::LayoutChooserDelegate::Style();
  const auto wireframe = frontend::WireframeChooserDelegate::Style();
  // Colour channels run from 0 to 1, so 85 is stored as about a third; the tolerance absorbs the
  // rounding of scaling it back.
  EXPECT_NEAR(layout.background.red * 255, 85, 1e-9);
  EXPECT_EQ(layout.background.alpha, 1);
  EXPECT_EQ(wireframe.background.red, 0);
  EXPECT_EQ(wireframe.background.alpha, 0.9);
  EXPECT_EQ(layout.spacingX + layout.spacingY, 0);
  EXPECT_EQ(wireframe.spacingX, 30);
  EXPECT_EQ(wireframe.spacingY, 30);
  EXPECT_EQ(layout.cellWidth, 750);
  EXPECT_EQ(layout.cellHeight, 240);
  EXPECT_EQ(wireframe.zoom, 0.75);
  EXPECT_LT(wireframe.zoomMin, wireframe.zoom);
  EXPECT_TRUE(layout.sheet);
  EXPECT_FALSE(wireframe.sheet);
  for (const auto* style : {&layout, &wireframe}) {
    EXPECT_EQ(style->look.titleSize, 12);
    // With each channel at most 1, a sum of 3 is possible only for white.
    EXPECT_EQ(style->look.title.red + style->look.title.green + style->look.title.blue, 3);
  }
  // One pixel larger than designed, each way, and that is all.
  EXPECT_EQ(layout.contentWidth, frontend::LayoutChooserDelegate::kDesignedWidth + 1);
  EXPECT_EQ(layout.contentHeight, frontend::LayoutChooserDelegate::kDesignedHeight + 1);
  EXPECT_EQ(wireframe.contentWidth, frontend::WireframeChooserDelegate::kDesignedWidth + 1);
  EXPECT_EQ(wireframe.contentHeight, frontend::WireframeChooserDelegate::kDesignedHeight + 1);
}

// Going away mid-queue: the job in hand finishes, the jobs not begun answer
// an empty picture, nobody waits for ever. A job that throws answers empty.
TEST(PictureWorkersTest, EveryJobAnswersEvenWhenTheWorkersGoAway) {
  // The width serves as a label that tells which job made a picture: 3 for the job in hand, 1 for
  // the queued ones, 2 for the later pool.
  const auto picture = [](int width) {
    return platform::Picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 1),
                             cairo_surface_destroy);
  };
  // These live outside the block because the jobs and the releasing thread use them while the pool
  // is being destroyed, and the answers are read after it is gone.
  std::vector<platform::PendingPicture> pending;
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::thread releaser;
  {
    // With a single worker, the first job blocks the queue, so the five submitted after it cannot
    // begin.
    frontend::PictureWorkers workers(1);
    pending.push_back(workers.Submit([&] {
      started = true;
      // Holds the one worker until the workers are on their way out.
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return picture(3);
    }));
    for (int i = 0; i < 5; ++i) pending.push_back(workers.Submit([&] { return picture(1); }));
    if (!gf::test::waitUntil([&] { return started.load(); }, std::chrono::seconds(10))) {
      // Must come before FAIL, which returns and destroys the pool: a job starting late would
      // otherwise spin for ever and hold up the destructor.
      release = true;
      FAIL() << "the first job never started";
    }
    releaser = std::thread([&] {
      // Lets the workers' destructor begin first.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release = true;
    });
  }
  releaser.join();
  // A wait of zero seconds only asks for the state. Every answer must be there once the pool is
  // gone, so the get() calls below cannot block.
  for (const auto& made : pending)
    EXPECT_EQ(made.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  ASSERT_NE(pending[0].get(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(pending[0].get().get()), 3);
  // Each of these jobs would have made a picture of width 1, so an empty answer shows that it was
  // dropped without being run.
  for (size_t i = 1; i < pending.size(); ++i) EXPECT_EQ(pending[i].get(), nullptr) << i;

  frontend::PictureWorkers workers(2);
  const auto thrown = workers.Submit([]() -> platform::Picture { throw std::runtime_error("no"); });
  const auto fine = workers.Submit([&] { return picture(2); });
  // The exception does not come out of get(); it turns into an empty picture, and the job
  // submitted after it still succeeds.
  EXPECT_EQ(thrown.get(), nullptr);
  ASSERT_NE(fine.get(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(fine.get().get()), 2);
}

}  // namespace
}  // namespace gf::test
