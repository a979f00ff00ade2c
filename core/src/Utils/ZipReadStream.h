#pragma once

#include <sys/types.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <minizip/ioapi.h>

#include "Utils/SafeFileIO.h"

// An archive opened for unzipping, read with pread: minizip seeks before
// every block it reads, which on a stdio stream costs a system call and
// throws its buffer away each time. Here a seek only moves an offset, the
// entries' data is read straight into minizip's buffer, and the small
// header reads are served from a buffer of our own.
class ZipReadStream {
 public:
  // The functions to hand to unzOpen2_64; they open read-only only.
  static zlib_filefunc64_def Functions();

  explicit ZipReadStream(gf::UniqueFd fd) : fd_(std::move(fd)) {}

  size_t Read(char* into, size_t size);
  bool Seek(uint64_t offset, int origin);
  uint64_t Tell() const { return position_; }
  bool Failed() const { return failed_; }

 private:
  // Buffers a window holding the position; false when nothing is there.
  bool Refill(size_t wanted);
  // The read goes on where the buffered window ends.
  bool IsStreaming() const { return bufferLength_ > 0 && position_ == bufferStart_ + bufferLength_; }
  // Reads at offset, retrying interrupted calls; <0 on an error.
  ssize_t ReadAt(char* into, size_t size, uint64_t offset);

  gf::UniqueFd fd_;
  uint64_t position_ = 0;
  std::vector<char> buffer_;
  uint64_t bufferStart_ = 0;
  size_t bufferLength_ = 0;
  bool failed_ = false;
};
