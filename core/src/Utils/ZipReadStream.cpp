#include "Utils/ZipReadStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Header reads come a few bytes at a time; reads this big or bigger go
// straight to the caller.
constexpr size_t kBufferSize = 8192;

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

ssize_t ZipReadStream::ReadAt(char* into, size_t size) {
  for (;;) {
    const ssize_t n = ::pread(fd_.get(), into, size, static_cast<off_t>(position_));
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ZipReadStream::Refill() {
  buffer_.resize(kBufferSize);
  const ssize_t n = ReadAt(buffer_.data(), buffer_.size());
  if (n < 0) {
    failed_ = true;
    return false;
  }
  bufferStart_ = position_;
  bufferLength_ = static_cast<size_t>(n);
  return n > 0;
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
    if (size - done >= kBufferSize) {
      const ssize_t n = ReadAt(into + done, size - done);
      if (n < 0) failed_ = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      position_ += static_cast<uint64_t>(n);
      continue;
    }
    if (!Refill()) break;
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
