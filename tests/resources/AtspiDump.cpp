// Prints the accessible tree of one running application, read through
// AT-SPI, as one JSON object a line: role, name, states and screen box.
// Usage: gf-atspi-dump PID. Runs as its own process so that the application
// keeps answering while it is read.
#include <atspi/atspi.h>
#include <json/json.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int kMaxDepth = 80;
constexpr int kMaxNodes = 20000;
int printed = 0;

std::string text(gchar* value) {
  std::string result = value ? value : "";
  g_free(value);
  return result;
}

void dump(AtspiAccessible* node, int depth) {
  if (!node || depth > kMaxDepth || printed >= kMaxNodes) return;
  Json::Value line;
  line["depth"] = depth;
  line["role"] = text(atspi_accessible_get_role_name(node, nullptr));
  line["name"] = text(atspi_accessible_get_name(node, nullptr));
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  line["showing"] = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  line["visible"] = states && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
  line["sensitive"] = states && atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
  line["focusable"] = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
  if (states) g_object_unref(states);
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  if (component) {
    AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    if (box) {
      line["x"] = box->x;
      line["y"] = box->y;
      line["w"] = box->width;
      line["h"] = box->height;
      g_free(box);
    }
    g_object_unref(component);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, line) << '\n';
  ++printed;
  const int count = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    dump(child, depth + 1);
    if (child) g_object_unref(child);
  }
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
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app && atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
      dump(app, 0);
      ++found;
    }
    if (app) g_object_unref(app);
  }
  g_object_unref(desktop);
  atspi_exit();
  return found ? 0 : 3;
}
