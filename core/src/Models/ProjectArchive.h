#pragma once

#include <optional>
#include <string>

#include "Utils/StagingFolder.h"

class DispatcherManager;

// A project file read for use as the edited template, by opening it or by
// starting from a layout: unpacked into a staging folder of its own (every
// entry confined to it), checked to be a project, its themes replaced by the
// application's for the orientation it names; only then does it take the
// edited template's place, in one rename. All file work goes through the
// file system receiver (13000).
class ProjectArchive {
 public:
  explicit ProjectArchive(DispatcherManager* router) : router_(router) {}

  // The project file unpacked and prepared; nothing (and why) when it is not
  // a usable project. Nothing in the working folder changes.
  std::optional<gf::StagingFolder> Unpack(const std::string& path, std::string& why) const;
  // The prepared folder becomes working + "/editor/users/templates"; the
  // old template, the preview folder and the uploads folders go first.
  bool Install(gf::StagingFolder& unpacked, const std::string& working, std::string& why) const;

 private:
  // The archive's themes give way to the application's for the menu
  // orientation the project names.
  bool ReplaceThemes(const std::string& folder, std::string& why) const;
  std::string Send(int receiverId, int messageId, const std::string& text) const;

  DispatcherManager* router_;
};
