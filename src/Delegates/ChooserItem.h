#pragma once

#include <string>
#include <utility>

#include "Platform/Toolkit.h"

namespace gf::frontend {

// What every chooser picture answers: its identity, its picture and its
// title (shown as title and subtitle alike).
class ChooserItem {
 public:
  ChooserItem(std::string path, platform::PendingPicture image, std::string title,
              std::string description)
      : path_(std::move(path)),
        image_(std::move(image)),
        title_(std::move(title)),
        description_(std::move(description)) {}

  // Waits for the picture while it is still being made.
  const platform::Picture& imageRepresentation() const { return image_.get(); }
  const std::string& imageUID() const { return path_; }
  const std::string& imageTitle() const { return title_; }
  const std::string& imageSubtitle() const { return title_; }

 protected:
  const std::string& toolTip() const { return description_; }

 private:
  std::string path_;
  platform::PendingPicture image_;
  std::string title_;
  std::string description_;
};

}  // namespace gf::frontend
