// The process's local time zone set for a scope, and the one before put
// back. Only for tests that run no other thread while it is held: the
// environment is not safe to change while another thread reads it.
#ifndef GF_TESTS_SUPPORT_SCOPEDZONE_H
#define GF_TESTS_SUPPORT_SCOPEDZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

namespace gf::test {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (hadZone_)
      setenv("TZ", oldZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

  // Seconds east of UTC at the given moment, as the zone in force sees it;
  // lets a test prove that the zone it asked for is really in force.
  static long OffsetAt(std::time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

}  // namespace gf::test

#endif
