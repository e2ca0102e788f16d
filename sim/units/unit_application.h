#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/units/fault_plan.h"
#include "sim/units/unit_config.h"

namespace orvo::sim {

// The unit's running application as the updater meets it: ASCII command
// lines ":" + address + payload + checksum, one reply line ended by CR each.
//
// Replies are shaped so that the updater's acceptance rule (8th character, or
// the first of a short reply, differs from the error reply's first
// character) takes the normal replies and refuses the refusals:
//   connect  ":00" + tag ("ADR=") + address + checksum (the address at
//            characters 8-9 when the tag has four characters)
//   accepted ":" + address + "ACK=" + mark + checksum, the mark at character 8
//            chosen to differ from the error reply's first character
//   NVM line ":" + address + "Rxd" + checksum, or "Busy" in place of "Rxd"
//   refused  the error reply text alone
class UnitApplication {
 public:
  explicit UnitApplication(const UnitConfig& config) : config_(config) {}

  struct Answer {
    UnitCommand command = UnitCommand::kAppOther;
    std::string reply;  // with its CR; empty: no reply
    bool enter_bootloader = false;
  };

  // Which command a line is; none when it is addressed to another unit.
  std::optional<UnitCommand> Classify(std::string_view line) const;
  // Carries out a line already classified. `refuse` and `busy` come from the
  // fault plan.
  Answer Execute(std::string_view line, UnitCommand command, bool refuse, bool busy);

  bool enabled() const { return enabled_; }
  void Reset() { enabled_ = false; }
  const std::vector<std::string>& nvm_lines() const { return nvm_lines_; }

  // ":" + address + payload + checksum + CR.
  static std::string Line(std::string_view address, std::string_view payload);

 private:
  std::string ErrorReply() const { return config_.error_reply + "\r"; }
  std::string AckReply() const;

  const UnitConfig& config_;
  bool enabled_ = false;
  std::vector<std::string> nvm_lines_;
};

}  // namespace orvo::sim
