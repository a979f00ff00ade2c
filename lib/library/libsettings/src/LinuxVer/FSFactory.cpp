/*
 * Gives the caller ownership of a new Linux file system object.
 */
#include "../ISettingsFileSystem.h"
#include "FSLinux.h"

std::unique_ptr<ISettingsFileSystem> FSFactory::GetFileSystemInterface() {
  return std::make_unique<FSLinux>();
}
