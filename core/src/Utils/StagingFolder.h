#pragma once

#include <optional>
#include <string>

namespace gf {

// A fresh folder of its own, made below a work folder for one save or open
// and removed with everything in it when its owner is done, whatever
// happened on the way. Another run, a crashed one included, never shares
// it.
class StagingFolder {
 public:
  // Creates parent when missing, then a new folder prefix + random suffix
  // in it, with the mode a new folder gets under the umask: moved into
  // place, it is a folder like any other there. Nothing when parent is not
  // an absolute folder other than the root, or the folder cannot be made.
  static std::optional<StagingFolder> Create(const std::string& parent, const std::string& prefix);

  ~StagingFolder();
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& Path() const { return path_; }

  // Moves the folder to target with one rename (target must not exist or
  // be an empty folder). Afterwards nothing is removed here.
  bool MoveTo(const std::string& target);

  // Moves the content into the folder target (made when missing; its
  // parent must exist): a file takes the place of anything of its name
  // there, a folder is merged into a folder of its name and replaces
  // anything else; links there are replaced, never followed. What target
  // holds that is not here stays. False when a rename fails: what was
  // moved so far stays there, the rest goes with the staging folder.
  bool MergeInto(const std::string& target);

 private:
  explicit StagingFolder(std::string path) : path_(std::move(path)) {}

  std::string path_;  // "" once moved away
};

}  // namespace gf
