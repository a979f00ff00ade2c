/*
 * Changes environment variables and undoes that in the destructor, with Remember saving the
 * earlier value before each change.
 */
#include "ScopedEnv.h"

#include <cstdlib>

namespace gf::test {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Only the first change of a name is saved, so setting it twice still restores the original.
// nullopt marks a variable that was unset, as distinct from empty.
void ScopedEnv::Remember(const std::string& name) {
  for (const auto& entry : saved_)
    if (entry.first == name) return;
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

}  // namespace gf::test
