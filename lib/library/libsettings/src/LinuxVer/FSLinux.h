/*
 * Declares the file operations the settings code uses to put its database in place: existence and
 * size checks, copying, directory creation, tilde expansion and removal of an empty file, all
 * overriding ISettingsFileSystem.
 */
#pragma once

#include "../ISettingsFileSystem.h"

// The file-system port on POSIX.
class FSLinux : public ISettingsFileSystem {
 public:
  bool FileExists(const std::string& path) override;
  int FileSize(const std::string& path) override;
  bool CopyFile(const std::string& source, const std::string& destination) override;
  bool ExpandTilde(std::string& path) override;
  std::string DeleteLastPathComponent(const std::string& path) override;
  bool CreateDirectory(const std::string& path) override;
  bool GetFileContents(const std::string& path, std::string& contents) override;
  bool RemoveEmptyFile(const std::string& path) override;
};
