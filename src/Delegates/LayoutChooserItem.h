#pragma once

#include "Delegates/ChooserItem.h"

namespace gf::frontend {

// One layout: its project path, the thumbnail framed for the chooser, its
// title and its tool tip.
class LayoutChooserItem : public ChooserItem {
 public:
  using ChooserItem::ChooserItem;
  const std::string& description() const { return toolTip(); }
};

}  // namespace gf::frontend
