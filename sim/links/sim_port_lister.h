#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "comport/port_lister.h"

namespace orvo::sim {

// A port list set by the test: ports come and go, and the query can be made
// to fail with a given log text.
class SimPortLister final : public PortLister {
 public:
  void Add(const std::string& name) { names_.push_back(name); }
  void Remove(const std::string& name) { std::erase(names_, name); }
  void Set(std::vector<std::string> names) { names_ = std::move(names); }
  void FailWith(std::string failure) { failure_ = std::move(failure); }
  void Heal() { failure_.clear(); }
  int queries() const { return queries_; }

  bool ListPorts(std::vector<std::string>& names, std::string& failure) override {
    ++queries_;
    if (!failure_.empty()) {
      failure = failure_;
      return false;
    }
    names.insert(names.end(), names_.begin(), names_.end());
    return true;
  }

 private:
  std::vector<std::string> names_;
  std::string failure_;
  int queries_ = 0;
};

}  // namespace orvo::sim
