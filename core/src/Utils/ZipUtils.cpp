#include "Utils/ZipUtils.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "Utils/ConfinedPath.h"
#include "Utils/SafeFileIO.h"
#include "Utils/ZipReadStream.h"

namespace fs = boost::filesystem;

namespace {

constexpr size_t kChunk = 1 << 16;
// Unpacked data goes to its file in writes this big: minizip fills the
// whole buffer from its small blocks, and each write is a system call.
constexpr size_t kUnzipChunk = 1 << 18;
constexpr ZPOS64_T kZip32Limit = 0xFFFFFFFFu;
constexpr int kMemLevel = 8;  // zlib's default
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentSize = 0xFFFF;

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& other) const {
    return dev == other.dev && ino == other.ino;
  }
};

FileId idOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

std::optional<FileId> idOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return idOf(st);
}

bool contains(const std::vector<FileId>& ids, const FileId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

tm_zip localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  tm_zip date {};
  date.tm_sec = static_cast<uInt>(local.tm_sec);
  date.tm_min = static_cast<uInt>(local.tm_min);
  date.tm_hour = static_cast<uInt>(local.tm_hour);
  date.tm_mday = static_cast<uInt>(local.tm_mday);
  date.tm_mon = static_cast<uInt>(local.tm_mon);
  date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return date;
}

// Raw deflate of an entry's data, handed to the open entry as it comes.
// One per archive: its state is reset between entries rather than built
// anew, which would have the heap grow and shrink for every file.
class RawDeflate {
 public:
  RawDeflate() : out_(kChunk) {
    ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS,
                          kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  bool begin(zipFile archive) {
    archive_ = archive;
    return ready_ && deflateReset(&stream_) == Z_OK;
  }
  ~RawDeflate() {
    if (ready_) deflateEnd(&stream_);
  }
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;

  bool put(const char* data, size_t size, int flush) {
    if (!ready_) return false;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) return false;
      const size_t produced = out_.size() - stream_.avail_out;
      if (produced > 0 && zipWriteInFileInZip(archive_, out_.data(),
                                              static_cast<unsigned>(produced)) != ZIP_OK) {
        return false;
      }
    } while (stream_.avail_out == 0);
    return flush != Z_FINISH || result == Z_STREAM_END;
  }

 private:
  zipFile archive_ = nullptr;
  z_stream stream_ {};
  std::vector<char> out_;
  bool ready_ = false;
};

// minizip 1.1 cannot open an archive whose end record is its first byte,
// which is exactly what an archive without entries is. Only a file that
// size can be one: any other file (a film chosen by mistake) is not read
// into memory to find out.
bool isEmptyArchive(const std::string& path) {
  const gf::UniqueFd fd = gf::openRegularFile(path);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_size < static_cast<off_t>(kEndRecordSize) ||
      st.st_size > static_cast<off_t>(kEndRecordSize + kMaxCommentSize)) {
    return false;
  }
  std::string content;
  if (!gf::readAll(fd.get(), content) || content.size() < kEndRecordSize) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(content[i]); };
  const size_t commentSize = byte(20) | (byte(21) << 8);
  return content.compare(0, 4, "PK\x05\x06") == 0 &&
         content.size() == kEndRecordSize + commentSize &&
         std::all_of(content.begin() + 4, content.begin() + 20,
                     [](char c) { return c == 0; });
}

struct ZipCloser {
  void operator()(void* archive) const { zipClose(archive, nullptr); }
};
struct UnzCloser {
  void operator()(void* archive) const { unzClose(archive); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// The entry opened for reading, decoded by minizip; closed on every path
// out, and close() tells whether the checksum matched where minizip checks
// it (see EntryOutput for where it cannot).
class OpenEntry {
 public:
  explicit OpenEntry(unzFile archive)
      : archive_(archive), open_(unzOpenCurrentFile(archive) == UNZ_OK) {}
  ~OpenEntry() {
    if (open_) unzCloseCurrentFile(archive_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  bool isOpen() const { return open_; }
  bool close() {
    open_ = false;
    return unzCloseCurrentFile(archive_) == UNZ_OK;
  }

 private:
  unzFile archive_;
  bool open_;
};

uint64_t littleEndian64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (size_t i = 8; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// minizip 1.1 on a 64-bit system never takes the sizes from an entry's
// zip64 field and reports 0xFFFFFFFF instead: they are read here, in the
// field's order (uncompressed size, then compressed size, each only where
// the header holds the marker).
// True when a size came from there.
bool takeZip64Sizes(const std::string& extra, unz_file_info64& info) {
  constexpr ZPOS64_T kMarker = 0xFFFFFFFFu;
  bool taken = false;
  for (size_t at = 0; at + 4 <= extra.size();) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(extra[at + i]); };
    const size_t id = byte(0) | byte(1) << 8;
    const size_t size = byte(2) | byte(3) << 8;
    const size_t end = std::min(at + 4 + size, extra.size());
    if (id == 1) {
      size_t field = at + 4;
      for (ZPOS64_T* value : {&info.uncompressed_size, &info.compressed_size}) {
        if (*value != kMarker || field + 8 > end) continue;
        *value = littleEndian64(extra, field);
        field += 8;
        taken = true;
      }
      return taken;
    }
    at = end;
  }
  return false;
}

// The current entry's header, sizes as declared, and its name read into a
// buffer of its own size. zip64 tells whether minizip's reading of the
// entry goes by other sizes than these.
bool currentEntry(unzFile archive, unz_file_info64& info, std::string& name,
                  bool* zip64 = nullptr) {
  if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  name.assign(info.size_filename, '\0');
  std::string extra(info.size_file_extra, '\0');
  if (unzGetCurrentFileInfo64(archive, &info, name.empty() ? nullptr : &name[0], name.size(),
                              extra.empty() ? nullptr : &extra[0], extra.size(), nullptr,
                              0) != UNZ_OK) {
    return false;
  }
  const bool taken = takeZip64Sizes(extra, info);
  if (zip64 != nullptr) *zip64 = taken;
  return true;
}

// The name as unpacking places it, "." segments and repeated slashes gone;
// a folder entry keeps its final "/".
std::string placedName(const std::string& name) {
  std::string placed;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = std::min(name.find('/', start), name.size());
    const std::string segment = name.substr(start, slash - start);
    if (!segment.empty() && segment != ".") placed += (placed.empty() ? "" : "/") + segment;
    start = slash + 1;
  }
  if (!name.empty() && name.back() == '/' && !placed.empty()) placed += '/';
  return placed;
}

// Calls visit with every entry's header and name, in order, until it
// answers false.
bool forEachEntry(unzFile archive, ZPOS64_T entries,
                  const std::function<bool(const unz_file_info64&, const std::string&)>& visit) {
  if (entries == 0) return true;
  if (unzGoToFirstFile(archive) != UNZ_OK) return false;
  for (ZPOS64_T i = 0; i < entries; ++i) {
    unz_file_info64 info {};
    std::string name;
    if (!currentEntry(archive, info, name) || !visit(info, name)) return false;
    if (i + 1 < entries && unzGoToNextFile(archive) != UNZ_OK) return false;
  }
  return true;
}

// Bytes free for an ordinary user on the file system that will hold path
// (the nearest folder of it that exists); nothing when that is unknown.
std::optional<uint64_t> freeSpaceFor(std::string path) {
  struct statvfs info {};
  while (::statvfs(path.empty() ? "." : path.c_str(), &info) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || path.empty() || path == "/") return std::nullopt;
    path = parentOf(path);
  }
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// a + b, held at the largest value instead of wrapping.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

struct ZipUtils::ZipWalk {
  zipFile archive = nullptr;
  RawDeflate deflater;
  std::vector<char> buffer = std::vector<char>(kChunk);
  std::vector<FileId> skip;       // the archive being written and the one it replaces
  std::vector<FileId> ancestors;  // folders on the current walk, to catch link cycles
};

struct ZipUtils::UnzipRun {
  unzFile archive = nullptr;
  ZPOS64_T entries = 0;
  std::vector<char> buffer = std::vector<char>(kUnzipChunk);
};

// One entry's data on its way to its file: never more than the header
// declares, and in the end exactly that much. minizip checks the checksum
// itself once it has read an entry to the size it knows; where that size is
// not the declared one (zip64 sizes, which it misreads), it is checked here.
struct ZipUtils::EntryOutput {
  gf::AtomicFile& file;
  ZPOS64_T declared;
  uLong expectedCrc;
  bool ownCrc;
  ZPOS64_T written = 0;
  uLong crc = crc32(0, Z_NULL, 0);

  bool put(const char* data, size_t size) {
    if (size > declared - written) return false;  // a corrupt or hostile entry
    written += size;
    if (ownCrc) crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return file.write(data, size);
  }
  bool complete() const { return written == declared && (!ownCrc || crc == expectedCrc); }
};

std::string ZipUtils::nomarlizePath(const std::string& path) {
  std::string normalized = path;
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  return normalized;
}

bool ZipUtils::ZipFolder(const std::string& archivePath,
                         const std::string& folderPath) {
  const auto folderId = idOfPath(folderPath);
  if (archivePath.empty() || !folderId || !gf::isFolder(folderPath)) return false;

  // Synced before the rename: the save writes the user's project file here.
  gf::AtomicFile out(archivePath, gf::AtomicFile::AtLink::Follow,
                     gf::AtomicFile::Sync::Yes);
  if (!out.isOpen()) return false;
  ZipHandle archive(zipOpen64(out.tempPath().c_str(), APPEND_STATUS_CREATE));
  if (!archive) return false;

  ZipWalk walk;
  walk.archive = archive.get();
  struct stat st {};
  if (::fstat(out.fd(), &st) == 0) walk.skip.push_back(idOf(st));
  if (const auto old = idOfPath(archivePath)) walk.skip.push_back(*old);
  walk.ancestors.push_back(*folderId);

  if (!ZipFileInternal(walk, folderPath, "")) return false;
  if (zipClose(archive.release(), nullptr) != ZIP_OK) return false;
  return out.commit();
}

bool ZipUtils::ZipFileInternal(ZipWalk& walk, const std::string& folder,
                               const std::string& prefix) {
  boost::system::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    const std::string path = gf::joinPath(folder, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;  // a dangling link holds nothing

    if (S_ISDIR(st.st_mode)) {
      const FileId id = idOf(st);
      if (contains(walk.ancestors, id)) return false;  // a link back up the tree
      walk.ancestors.push_back(id);
      const bool ok = ZipFileInternal(walk, path, gf::joinPath(prefix, name));
      walk.ancestors.pop_back();
      if (!ok) return false;
      continue;
    }
    // FIFOs, sockets and devices would block or have no content to pack.
    if (!S_ISREG(st.st_mode) || contains(walk.skip, idOf(st))) continue;

    const std::string entryName =
        prefix.empty() ? name : nomarlizePath(prefix) + "/" + name;
    if (!ZipOneFile(walk, path, entryName)) return false;
  }
  return !ec;
}

bool ZipUtils::ZipOneFile(ZipWalk& walk, const std::string& path,
                          const std::string& entryName) {
  const gf::UniqueFd in = gf::openRegularFile(path);
  if (!in) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return false;
  const int zip64 = static_cast<ZPOS64_T>(st.st_size) >= kZip32Limit ? 1 : 0;

  // Raw mode: we deflate ourselves, so minizip leaves the internal
  // attributes at 0 instead of marking text it guesses at.
  zip_fileinfo info {};
  info.tmz_date = localTimeNow();
  if (zipOpenNewFileInZip3_64(walk.archive, entryName.c_str(), &info, nullptr, 0,
                              nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                              1, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY, nullptr,
                              0, zip64) != ZIP_OK) {
    return false;
  }
  RawDeflate& deflater = walk.deflater;
  if (!deflater.begin(walk.archive)) return false;
  uLong crc = crc32(0, Z_NULL, 0);
  ZPOS64_T total = 0;
  std::vector<char>& buffer = walk.buffer;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    total += static_cast<ZPOS64_T>(n);
    if (!deflater.put(buffer.data(), static_cast<size_t>(n), Z_NO_FLUSH)) return false;
  }
  if (!deflater.put(nullptr, 0, Z_FINISH)) return false;
  return zipCloseFileInZipRaw64(walk.archive, total, crc) == ZIP_OK;
}

bool ZipUtils::UnZipFolder(const std::string& archivePath,
                           const std::string& folderPath) {
  // A FIFO given as the archive would block the open.
  if (folderPath.empty() || !gf::isRegularFile(archivePath)) return false;
  zlib_filefunc64_def reading = ZipReadStream::Functions();
  UnzHandle archive(unzOpen2_64(archivePath.c_str(), &reading));
  if (!archive) {
    if (!isEmptyArchive(archivePath)) return false;
    boost::system::error_code ec;
    return gf::isFolder(folderPath) || fs::create_directories(folderPath, ec);
  }
  unz_global_info64 global {};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return false;

  UnzipRun run;
  run.archive = archive.get();
  run.entries = global.number_entry;
  if (!EntriesFit(run, folderPath)) return false;

  boost::system::error_code ec;
  if (!gf::isFolder(folderPath) && !fs::create_directories(folderPath, ec)) return false;
  if (run.entries == 0) return true;

  if (unzGoToFirstFile(run.archive) != UNZ_OK) return false;
  for (ZPOS64_T i = 0; i < run.entries; ++i) {
    if (!UnZipFileInternal(run, folderPath)) return false;
    if (i + 1 < run.entries && unzGoToNextFile(run.archive) != UNZ_OK) return false;
  }
  return true;
}

// Every name stays inside the folder, and what the entries declare fits in
// the room left on its file system (a zip bomb declares more than that).
bool ZipUtils::EntriesFit(UnzipRun& run, const std::string& folderPath) {
  uint64_t declared = 0;
  const auto check = [&](const unz_file_info64& info, const std::string& name) {
    declared = saturatingAdd(declared, info.uncompressed_size);
    return gf::confinedPath(folderPath, name).has_value();
  };
  const bool named = forEachEntry(run.archive, run.entries, check);
  if (!named) return false;
  const auto room = freeSpaceFor(folderPath);
  return room && declared <= *room;
}

std::optional<bool> ZipUtils::HoldsFile(const std::string& archivePath, const std::string& name) {
  if (!gf::isRegularFile(archivePath)) return std::nullopt;
  zlib_filefunc64_def reading = ZipReadStream::Functions();
  UnzHandle archive(unzOpen2_64(archivePath.c_str(), &reading));
  unz_global_info64 global {};
  if (!archive || unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return std::nullopt;
  bool found = false;
  const auto look = [&](const unz_file_info64&, const std::string& entry) {
    found = found || placedName(entry) == name;
    return true;
  };
  const bool listed = forEachEntry(archive.get(), global.number_entry, look);
  if (!listed) return std::nullopt;
  return found;
}

bool ZipUtils::UnZipFileInternal(UnzipRun& run, const std::string& folderPath) {
  unz_file_info64 info {};
  std::string name;
  bool zip64 = false;
  if (!currentEntry(run.archive, info, name, &zip64)) return false;
  // Checked again against the disk as it is now: an earlier entry may have
  // replaced a folder on the way.
  const auto path = gf::confinedPath(folderPath, name);
  if (!path) return false;

  boost::system::error_code ec;
  if (name.back() == '/') {
    fs::create_directories(*path, ec);  // a failure shows at the entries inside
    return true;
  }
  // Stored data is its own size: a header that says otherwise lies.
  if (info.compression_method == 0 && info.compressed_size != info.uncompressed_size) return false;
  OpenEntry entry(run.archive);
  if (!entry.isOpen()) return false;
  fs::create_directories(parentOf(*path), ec);

  gf::AtomicFile out(*path, gf::AtomicFile::AtLink::Replace, gf::AtomicFile::Sync::No);
  if (!out.isOpen()) return false;
  EntryOutput output{out, info.uncompressed_size, info.crc, zip64};
  if (!CopyEntryData(run, output) || !output.complete()) return false;
  if (!entry.close()) return false;  // a checksum mismatch shows here
  return out.commit();
}

// minizip stops an entry at the size it read from the header; the reads
// end there or at the declared size, whichever comes first.
bool ZipUtils::CopyEntryData(UnzipRun& run, EntryOutput& output) {
  std::vector<char>& buffer = run.buffer;
  for (;;) {
    const int n = unzReadCurrentFile(run.archive, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) return false;
    if (n == 0) return true;
    if (!output.put(buffer.data(), static_cast<size_t>(n))) return false;
  }
}
