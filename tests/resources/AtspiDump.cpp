// Prints the accessible tree of one running application, read through
// AT-SPI as the tests read windows (AtspiTree.h), as one JSON object a line:
// depth, role, name, states and screen box.
// Usage: gf-atspi-dump PID. Runs as its own process so that the application
// keeps answering while it is read.
#include <json/json.h>

#include <cstdlib>
#include <iostream>
#include <vector>

#include "AtspiTree.h"

namespace {

using gf::test::atspi::Node;

void print(const Node& node) {
  Json::Value line;
  line["depth"] = node.depth;
  line["role"] = node.role;
  line["name"] = node.name;
  line["showing"] = node.showing;
  line["visible"] = node.visible;
  line["sensitive"] = node.sensitive;
  line["focusable"] = node.focusable;
  line["x"] = node.box.x;
  line["y"] = node.box.y;
  line["w"] = node.box.width;
  line["h"] = node.box.height;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, line) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gf-atspi-dump PID\n";
    return 2;
  }
  const long pid = std::strtol(argv[1], nullptr, 10);
  if (atspi_init() < 0) return 1;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const int count = atspi_accessible_get_child_count(desktop, nullptr);
  int found = 0;
  for (int i = 0; i < count; ++i) {
    gf::test::atspi::Held app(atspi_accessible_get_child_at_index(desktop, i, nullptr));
    if (app && atspi_accessible_get_process_id(app.get(), nullptr) == static_cast<guint>(pid)) {
      std::vector<Node> nodes;
      gf::test::atspi::collect(app.get(), nodes, 0, true, 80);
      for (const Node& node : nodes) print(node);
      ++found;
    }
  }
  g_object_unref(desktop);
  atspi_exit();
  return found ? 0 : 3;
}
