#include "cli/multi_run.h"

namespace orvo {

MultiRun::~MultiRun() {
  AbortAll();
  WaitAll();
  Reap();
}

void MultiRun::Launch(const UnitBinding& unit) {
  std::lock_guard lock(mutex_);
  Session& session = sessions_.emplace_back();
  session.unit = unit;
  session.thread = std::thread([this, &session] {
    UnitReport report;
    {
      // The host is made and ended on the session's thread: its backends
      // start and stop there, beside the other units'.
      std::unique_ptr<UnitHost> host = make_host_(session.unit, session.stop);
      report = RunUnitSession(*host, session.stop, session.unit, settings_, summary_, console_);
    }
    std::lock_guard done(mutex_);
    session.report = std::move(report);
    session.ended = true;
    ended_.notify_all();
  });
}

bool MultiRun::Holds(const UnitBinding& unit) const {
  std::lock_guard lock(mutex_);
  for (const Session& session : sessions_) {
    if (session.unit == unit) return true;
  }
  return false;
}

std::size_t MultiRun::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Session& session : sessions_) count += session.ended ? 0 : 1;
  return count;
}

std::size_t MultiRun::held() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::vector<UnitReport> MultiRun::Reap() {
  std::list<Session> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      auto next = std::next(it);
      if (it->ended) done.splice(done.end(), sessions_, it);
      it = next;
    }
  }
  std::vector<UnitReport> reports;
  for (Session& session : done) {
    session.thread.join();
    reports.push_back(std::move(session.report));
  }
  return reports;
}

bool MultiRun::WaitForEnd(Duration limit) {
  std::unique_lock lock(mutex_);
  auto any_ended = [this] {
    for (const Session& session : sessions_) {
      if (session.ended) return true;
    }
    return false;
  };
  return ended_.wait_for(lock, limit, any_ended);
}

bool MultiRun::WaitUntilIdle(Duration limit) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, limit, [this] {
    for (const Session& session : sessions_) {
      if (!session.ended) return false;
    }
    return true;
  });
}

void MultiRun::WaitAll() {
  std::unique_lock lock(mutex_);
  // Each session ends by its own bounds (its time limit, its path's waits).
  ended_.wait(lock, [this] {
    for (const Session& session : sessions_) {
      if (!session.ended) return false;
    }
    return true;
  });
}

void MultiRun::AbortAll() {
  std::lock_guard lock(mutex_);
  for (Session& session : sessions_) {
    if (!session.ended) session.stop.RequestStop();
  }
}

}  // namespace orvo
