#pragma once

#include <optional>
#include <string>

// Packs a folder into a zip archive and unpacks an archive into a folder.
// Project files (.gf) and layout and wireframe packages go through here.
class ZipUtils {
 public:
  // One deflated entry per regular file below folderPath (links followed,
  // folders get no entries). The archive is written under a temporary name
  // and renamed onto archivePath only when complete; on failure an older
  // file at archivePath stays as it was.
  bool ZipFolder(const std::string& archivePath, const std::string& folderPath);

  // Writes every entry below folderPath. Every entry is checked before
  // anything is written: a name leading outside folderPath, or declared
  // sizes that add up to more than the free space there, refuse the whole
  // archive. Each file is written under a temporary name and renamed into
  // place only once its data came to exactly its declared size and
  // checksum; an entry whose data runs past its declared size is stopped
  // there.
  bool UnZipFolder(const std::string& archivePath, const std::string& folderPath);

  // Whether the archive's directory lists a file that unpacks to name
  // (a plain relative path) without writing anything; nothing when the
  // file cannot be read as an archive.
  static std::optional<bool> HoldsFile(const std::string& archivePath, const std::string& name);

  // Every "\\" turned into "/".
  static std::string nomarlizePath(const std::string& path);

 private:
  struct ZipWalk;
  struct UnzipRun;
  struct EntryOutput;

  bool ZipFileInternal(ZipWalk& walk, const std::string& folder,
                       const std::string& prefix);
  bool ZipOneFile(ZipWalk& walk, const std::string& path,
                  const std::string& entryName);
  bool UnZipFileInternal(UnzipRun& run, const std::string& folderPath);
  static bool CopyEntryData(UnzipRun& run, EntryOutput& output);
  static bool EntriesFit(UnzipRun& run, const std::string& folderPath);
};
