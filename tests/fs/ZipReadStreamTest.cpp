// The archive reader minizip is given for unzipping: every read, at any
// position and of any size, must give the file's own bytes, whether it is
// served from the small-read buffer, straight from the file, or both.
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "FsTestSupport.h"
#include "Utils/ZipReadStream.h"
#include "Utils/ZipUtils.h"

namespace gf::test {
namespace {

// Bytes that differ from their neighbours, so an offset error shows.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class ZipReadStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(path, content); }

  void* Open(const std::string& name, int mode = ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING) {
    return functions.zopen64_file(nullptr, name.c_str(), mode);
  }

  TempDir dir;
  std::string path = dir / "archive.zip";
  // Three times the small-read buffer and a bit.
  std::string content = patterned(3 * 8192 + 100);
  zlib_filefunc64_def functions = ZipReadStream::Functions();
};

TEST_F(ZipReadStreamTest, EveryReadGivesTheFilesBytesAtItsPosition) {
  const uint64_t size = content.size();
  const struct {
    int origin;
    int64_t offset;  // negative from the end, as minizip passes it
    size_t read;
  } steps[] = {
      {ZLIB_FILEFUNC_SEEK_SET, 0, 1},      {ZLIB_FILEFUNC_SEEK_CUR, 0, 1},
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 4},      {ZLIB_FILEFUNC_SEEK_SET, 8170, 46},   // across the buffer's end
      {ZLIB_FILEFUNC_SEEK_SET, 8175, 10},  // back into what was buffered
      {ZLIB_FILEFUNC_SEEK_SET, 100, 20000},  // a big read after a buffered start
      {ZLIB_FILEFUNC_SEEK_CUR, 3, 8192},   {ZLIB_FILEFUNC_SEEK_END, -22, 22},
      {ZLIB_FILEFUNC_SEEK_END, -10, 4096},  // short: ends at the end
      {ZLIB_FILEFUNC_SEEK_END, 0, 1},      {ZLIB_FILEFUNC_SEEK_SET, static_cast<int64_t>(size) + 5, 3},
      {ZLIB_FILEFUNC_SEEK_SET, 16383, 16385},
      // Stepping back from the end as the end record search does: windows
      // that end where the wanted bytes end, jumps further back, a step back
      // whose window would start before the file's first byte, and a step
      // forward again past the window.
      {ZLIB_FILEFUNC_SEEK_END, -1028, 1028},  {ZLIB_FILEFUNC_SEEK_END, -2052, 1028},
      {ZLIB_FILEFUNC_SEEK_END, -9000, 1028},  {ZLIB_FILEFUNC_SEEK_SET, 5000, 1028},
      {ZLIB_FILEFUNC_SEEK_SET, 3000, 1028},   {ZLIB_FILEFUNC_SEEK_SET, 2000, 1028},
      {ZLIB_FILEFUNC_SEEK_SET, 10, 100},      {ZLIB_FILEFUNC_SEEK_SET, 9000, 30},
  };
  void* stream = Open(path);
  ASSERT_NE(nullptr, stream);
  uint64_t position = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    const uint64_t base = step.origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                          : step.origin == ZLIB_FILEFUNC_SEEK_CUR ? position
                                                                  : size;
    ASSERT_EQ(0, functions.zseek64_file(nullptr, stream, static_cast<ZPOS64_T>(step.offset), step.origin))
        << "step " << i;
    position = base + static_cast<uint64_t>(step.offset);
    std::string got(step.read, '?');
    const uLong n = functions.zread_file(nullptr, stream, got.data(), static_cast<uLong>(got.size()));
    got.resize(n);
    const std::string expected = position >= size ? std::string() : content.substr(position, step.read);
    EXPECT_EQ(expected, got) << "step " << i;
    position += n;
    EXPECT_EQ(position, functions.ztell64_file(nullptr, stream)) << "step " << i;
  }
  EXPECT_EQ(0, functions.zerror_file(nullptr, stream));
  EXPECT_EQ(0, functions.zclose_file(nullptr, stream));
}

// The read system calls this process has made so far.
long readCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// Opening an archive, minizip looks for the zip64 end record up to 64 KB
// back from the end, 1 KB at a time: those small steps back must be served
// from the buffer, not cost a read of their own each.
TEST_F(ZipReadStreamTest, OpeningAnArchiveTakesFewReads) {
  // Bytes that do not compress: the archive is bigger than the search.
  const std::string folder = dir / "packed";
  std::mt19937 random(5);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  writeFile(folder + "/picture.bin", noise);
  const std::string archive = dir / "big.zip";
  ASSERT_TRUE(ZipUtils().ZipFolder(archive, folder));
  ASSERT_GE(readCalls(), 0) << "/proc/self/io is not readable";

  const long before = readCalls();
  unzFile opened = unzOpen2_64(archive.c_str(), &functions);
  const long reads = readCalls() - before - 1;  // less the count's own read
  ASSERT_NE(nullptr, opened);
  unz_global_info64 global{};
  EXPECT_EQ(UNZ_OK, unzGetGlobalInfo64(opened, &global));
  EXPECT_EQ(1u, global.number_entry);
  EXPECT_EQ(UNZ_OK, unzClose(opened));
  EXPECT_LE(reads, 16) << reads;
}

// An entry's data as minizip reads it: a header, then block after block
// to the end of the file. Every byte must be the file's, and the blocks
// must not cost a read each.
TEST_F(ZipReadStreamTest, BlocksReadOneAfterAnotherComeInFewReads) {
  const std::string bytes = patterned(1300000);
  const std::string big = dir / "big.bin";
  writeFile(big, bytes);
  void* stream = Open(big);
  ASSERT_NE(nullptr, stream);
  const long before = readCalls();
  std::string got(30, '?');
  ASSERT_EQ(30u, functions.zread_file(nullptr, stream, got.data(), 30));
  std::string block(16384, '?');
  for (;;) {
    const uLong n = functions.zread_file(nullptr, stream, block.data(), static_cast<uLong>(block.size()));
    got.append(block, 0, n);
    if (n < block.size()) break;
  }
  const long reads = readCalls() - before - 1;  // less the count's own read
  EXPECT_EQ(bytes.size(), got.size());
  EXPECT_TRUE(bytes == got) << "the bytes read differ from the file's";
  EXPECT_LE(reads, 16) << reads << " reads for " << bytes.size() / block.size() << " blocks";
  EXPECT_EQ(0, functions.zerror_file(nullptr, stream));
  EXPECT_EQ(0, functions.zclose_file(nullptr, stream));
}

TEST_F(ZipReadStreamTest, OpensRegularFilesForReadingOnly) {
  makeFifo(dir / "pipe.zip");
  makeFolder(dir / "folder.zip");
  EXPECT_EQ(nullptr, Open(dir / "pipe.zip"));  // without blocking
  EXPECT_EQ(nullptr, Open(dir / "folder.zip"));
  EXPECT_EQ(nullptr, Open(dir / "missing.zip"));
  EXPECT_EQ(nullptr, Open(path, ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE));
  EXPECT_EQ(content, readFile(path));
}

}  // namespace
}  // namespace gf::test
