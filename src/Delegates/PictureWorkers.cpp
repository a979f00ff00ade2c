#include "Delegates/PictureWorkers.h"

#include <algorithm>
#include <optional>

namespace gf::frontend {

unsigned PictureWorkers::DefaultCount() {
  // One core stays with the main thread.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

PictureWorkers::PictureWorkers(unsigned count) {
  for (unsigned i = 0; i < std::max(count, 1u); ++i) workers_.emplace_back([this] { Work(); });
}

PictureWorkers::~PictureWorkers() {
  std::deque<Job> unstarted;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    unstarted.swap(jobs_);
  }
  ready_.notify_all();
  for (Job& job : unstarted) job.done.set_value(nullptr);
  for (std::thread& worker : workers_) worker.join();
}

platform::PendingPicture PictureWorkers::Submit(std::function<platform::Picture()> job) {
  Job entry{std::move(job), {}};
  platform::PendingPicture picture = entry.done.get_future().share();
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(entry));
  }
  ready_.notify_one();
  return picture;
}

void PictureWorkers::Work() {
  for (;;) {
    // Taken only once there is a job: an idle worker holds no promise
    // (a default one allocates its shared state).
    std::optional<Job> job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      ready_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job.emplace(std::move(jobs_.front()));
      jobs_.pop_front();
    }
    // A picture that could not be made shows as none, never as a throw
    // at the window that waits for it.
    platform::Picture made;
    try {
      made = job->make();
    } catch (...) {
    }
    job->done.set_value(std::move(made));
  }
}

}  // namespace gf::frontend
