#pragma once

#include "Delegates/ChooserItem.h"

namespace gf::frontend {

// One wireframe: its key, its reflected picture, its title and its tool tip.
class WireframeChooserItem : public ChooserItem {
 public:
  using ChooserItem::ChooserItem;
  const std::string& imageDescription() const { return toolTip(); }
};

}  // namespace gf::frontend
