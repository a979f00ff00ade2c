#include "Utils/ZipReadStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Header reads come a few bytes at a time; reads this big or bigger go
// straight to the caller, unless they carry on where the buffer ends.
constexpr size_t kBufferSize = 8192;
// An entry's data comes in minizip's small blocks, one after the other:
// the window grows to this while reads go on from its end, so that each
// block is not a system call of its own.
constexpr size_t kStreamingWindow = 256 * 1024;

ZipReadStream* streamOf(voidpf stream) { return static_cast<ZipReadStream*>(stream); }

voidpf ZCALLBACK openStream(voidpf, const void* path, int mode) {
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
    return nullptr;
  // Never blocks on a FIFO put in the archive's place.
  gf::UniqueFd fd = gf::openRegularFile(static_cast<const char*>(path));
  if (!fd) return nullptr;
  // Owned by minizip from here until it calls closeStream.
  return std::make_unique<ZipReadStream>(std::move(fd)).release();
}

uLong ZCALLBACK readStream(voidpf, voidpf stream, void* into, uLong size) {
  return static_cast<uLong>(streamOf(stream)->Read(static_cast<char*>(into), size));
}

uLong ZCALLBACK writeStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf stream) { return streamOf(stream)->Tell(); }

long ZCALLBACK seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return streamOf(stream)->Seek(offset, origin) ? 0 : -1;
}

int ZCALLBACK closeStream(voidpf, voidpf stream) {
  std::unique_ptr<ZipReadStream> owned(streamOf(stream));
  return 0;
}

int ZCALLBACK streamError(voidpf, voidpf stream) { return streamOf(stream)->Failed() ? 1 : 0; }

}  // namespace

zlib_filefunc64_def ZipReadStream::Functions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openStream;
  functions.zread_file = readStream;
  functions.zwrite_file = writeStream;
  functions.ztell64_file = tellStream;
  functions.zseek64_file = seekStream;
  functions.zclose_file = closeStream;
  functions.zerror_file = streamError;
  return functions;
}

ssize_t ZipReadStream::ReadAt(char* into, size_t size, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd_.get(), into, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ZipReadStream::Refill(size_t wanted) {
  uint64_t start = position_;
  size_t window = kBufferSize;
  if (IsStreaming()) {
    window = std::min(2 * buffer_.size(), kStreamingWindow);
  } else if (position_ < bufferStart_ && position_ + wanted >= bufferStart_ && bufferLength_ > 0) {
    // Opening an archive scans back from its end a little at a time, looking
    // for the end records: a read that ends where the buffer begins ends its
    // window where the wanted bytes end, so the next steps back are served
    // from it. A jump further back reads on from where it lands.
    const uint64_t end = position_ + wanted;
    start = end > kBufferSize ? end - kBufferSize : 0;
  }
  buffer_.resize(window);
  const ssize_t n = ReadAt(buffer_.data(), buffer_.size(), start);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  bufferStart_ = start;
  bufferLength_ = static_cast<size_t>(n);
  return position_ < bufferStart_ + bufferLength_;
}

size_t ZipReadStream::Read(char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
      const size_t at = static_cast<size_t>(position_ - bufferStart_);
      const size_t n = std::min(size - done, bufferLength_ - at);
      std::memcpy(into + done, buffer_.data() + at, n);
      done += n;
      position_ += n;
      continue;
    }
    if (size - done >= kBufferSize && !IsStreaming()) {
      const ssize_t n = ReadAt(into + done, size - done, position_);
      if (n < 0) failed_ = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      position_ += static_cast<uint64_t>(n);
      continue;
    }
    if (!Refill(size - done)) break;
  }
  return done;
}

bool ZipReadStream::Seek(uint64_t offset, int origin) {
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = position_;
      break;
    case ZLIB_FILEFUNC_SEEK_END: {
      struct stat st {};
      if (::fstat(fd_.get(), &st) != 0) return false;
      base = static_cast<uint64_t>(st.st_size);
      break;
    }
    default:
      return false;
  }
  position_ = base + offset;
  return true;
}
