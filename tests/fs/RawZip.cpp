/*
 * Writes zip archives whose entries declare whatever size and checksum the caller gives, even ones
 * that contradict the content. writeRawZip passes each body to minizip in raw mode, compressed by
 * rawDeflate where asked, so minizip takes the declared values as they are. crcOf supplies the
 * true checksum for entries that should match. Failures from zlib or minizip end as exceptions.
 */
#include "RawZip.h"

#include <stdexcept>

#include <minizip/zip.h>
#include <zlib.h>

namespace gf::test {
namespace {

std::string rawDeflate(const std::string& data) {
  z_stream stream {};
  // Negative window bits leave out the zlib header and trailer, which a zip entry does not have.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound gives the worst case, so a single Z_FINISH call is enough.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

void check(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("writing a raw zip: ") + what + " failed");
}

}  // namespace

unsigned long crcOf(const std::string& data) {
  return crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uInt>(data.size()));
}

void writeRawZip(const std::string& path, const std::vector<RawEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  check(zip != nullptr, "zipOpen64");
  for (const auto& e : entries) {
    const std::string body = e.deflated ? rawDeflate(e.content) : e.content;
    zip_fileinfo info {};
    // 4294967295 and above need the zip64 fields, and 4294967294 still does without.
    const int zip64 = e.declaredSize >= 0xFFFFFFFFu ? 1 : 0;
    check(zipOpenNewFileInZip3_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  e.deflated ? Z_DEFLATED : 0, 0, 1, -MAX_WBITS, 8,
                                  Z_DEFAULT_STRATEGY, nullptr, 0, zip64) == ZIP_OK,
          "opening an entry");
    check(zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK,
          "writing an entry");
    check(zipCloseFileInZipRaw64(zip, e.declaredSize, e.crc) == ZIP_OK, "closing an entry");
  }
  check(zipClose(zip, nullptr) == ZIP_OK, "zipClose");
}

}  // namespace gf::test
