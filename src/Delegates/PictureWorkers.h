#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Toolkit.h"

namespace gf::frontend {

// Chooser pictures made away from the main thread: decoding a package's
// thumbnail must not hold up start-up, and several decode at once. A few
// workers take the jobs in order; each job's picture comes back through its
// future. Going away, the workers finish the job in hand, every job not
// begun answers an empty picture, and all are joined.
class PictureWorkers {
 public:
  explicit PictureWorkers(unsigned count = DefaultCount());
  ~PictureWorkers();
  PictureWorkers(const PictureWorkers&) = delete;
  PictureWorkers& operator=(const PictureWorkers&) = delete;

  platform::PendingPicture Submit(std::function<platform::Picture()> job);

  static unsigned DefaultCount();

 private:
  struct Job {
    std::function<platform::Picture()> make;
    std::promise<platform::Picture> done;
  };
  void Work();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace gf::frontend
