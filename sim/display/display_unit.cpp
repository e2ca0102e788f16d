#include "sim/display/display_unit.h"

namespace orvo::sim {

DisplayUnitModel::DisplayUnitModel(UnitConfig unit, SlcdConfig display, Duration handover)
    : unit_(std::move(unit)), display_(std::move(display)), handover_(handover) {}

void DisplayUnitModel::SetBaud(std::uint32_t baud) {
  unit_.SetBaud(baud);
  display_.SetBaud(baud);
}

void DisplayUnitModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                               std::vector<Emission>& out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (handed_over_) {
      if (now >= display_from_) display_.Receive(bytes.subspan(i, 1), now, out);
      continue;
    }
    unit_.Receive(bytes.subspan(i, 1), now, out);
    if (unit_.mode() == UnitModel::Mode::kRebooting) {
      handed_over_ = true;
      display_from_ = now + unit_.config().app_reply_delay + handover_;
    }
  }
}

}  // namespace orvo::sim
