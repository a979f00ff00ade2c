#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gf::test {

// Environment variables set for this process and put back as they were
// (or removed) at the end of the scope, last set first.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace gf::test
