#pragma once

#include "app/outcome.h"

namespace orvo {

// A View that also wants to hear each outcome as the session sets it (the
// run log writes it at once, before anything else is shown).
class OutcomeListener {
 public:
  virtual ~OutcomeListener() = default;
  virtual void OnOutcome(Outcome outcome) = 0;
};

}  // namespace orvo
