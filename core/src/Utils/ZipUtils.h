#pragma once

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

  // Writes every entry below folderPath. Every entry name is checked before
  // anything is written: a name leading outside folderPath refuses the whole
  // archive. Each file is written under a temporary name and renamed into
  // place only after its checksum matched.
  bool UnZipFolder(const std::string& archivePath, const std::string& folderPath);

  // Every "\\" turned into "/".
  static std::string nomarlizePath(const std::string& path);

 private:
  struct ZipWalk;
  struct UnzipRun;

  bool ZipFileInternal(ZipWalk& walk, const std::string& folder,
                       const std::string& prefix);
  bool ZipOneFile(ZipWalk& walk, const std::string& path,
                  const std::string& entryName);
  bool UnZipFileInternal(UnzipRun& run, const std::string& folderPath);
  bool EntriesStayInside(UnzipRun& run, const std::string& folderPath);
};
