/*
 * Decides by exact window and control name which controls are line lists or secrets, and applies
 * the rule that goes with each. One helper searches both tables.
 */
#include "Platform/ControlRules.h"

namespace gf::platform {
namespace {

struct ControlName {
  const char* window;
  const char* control;
};

const ControlName kLineLists[] = {
    {"publish", "notifications"},
    {"settings", "sites"},
};

const ControlName kSecrets[] = {
    {"settings", "user_pass"},
};

// N is deduced from the array, so a table can grow without a count to keep in step.
template <size_t N>
bool listed(const ControlName (&names)[N], const std::string& window, const std::string& control) {
  for (const auto& name : names)
    if (window == name.window && control == name.control) return true;
  return false;
}

}  // namespace

const char* const kMaskedSecret = "***";

bool isLineList(const std::string& window, const std::string& control) {
  return listed(kLineLists, window, control);
}

bool isSecret(const std::string& window, const std::string& control) {
  return listed(kSecrets, window, control);
}

std::string maskedIfSecret(const std::string& window, const std::string& control,
                           const std::string& value) {
  // An empty secret stays empty, so clearing it remains visible.
  return isSecret(window, control) && !value.empty() ? kMaskedSecret : value;
}

// Setting "a" and then "b" gives "a\nb"; setting "" then empties the list.
void applyLineListValue(std::string& lines, const std::string& value) {
  if (value.empty()) {
    lines.clear();
    return;
  }
  if (!lines.empty()) lines += '\n';
  lines += value;
}

}  // namespace gf::platform
