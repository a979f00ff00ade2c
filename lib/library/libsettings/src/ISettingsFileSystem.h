#pragma once

#include <memory>
#include <string>

// The few file operations the settings bootstrap needs. Paths are UTF-8.
// Failures show only in the results; nothing throws or logs.
class ISettingsFileSystem {
 public:
  virtual ~ISettingsFileSystem() = default;

  // A file or a folder.
  virtual bool FileExists(const std::string& path) = 0;
  // -1 when nothing is there.
  virtual int FileSize(const std::string& path) = 0;
  // Fails when the destination exists; the destination appears whole or not at all.
  virtual bool CopyFile(const std::string& source, const std::string& destination) = 0;
  // "~" alone or "~user" at the start becomes that home folder.
  virtual bool ExpandTilde(std::string& path) = 0;
  virtual std::string DeleteLastPathComponent(const std::string& path) = 0;
  // With missing parents; true when the folder exists afterwards.
  virtual bool CreateDirectory(const std::string& path) = 0;
  // UTF-8 as it is, anything else read as ISO-8859-1.
  virtual bool GetFileContents(const std::string& path, std::string& contents) = 0;
  // Removes a file only while it is empty (a file SQLite created and never
  // wrote); true when no empty file is left there.
  virtual bool RemoveEmptyFile(const std::string& path) = 0;
};

class FSFactory {
 public:
  static std::unique_ptr<ISettingsFileSystem> GetFileSystemInterface();
};

// -1, 0 or 1 as first sorts before, equal to or after second, case ignored.
int Utf8CaseInsensitiveCompare(const std::string& first, const std::string& second);
