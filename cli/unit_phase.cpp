#include "cli/unit_phase.h"

#include "comport/comport_messages.h"
#include "display/display_messages.h"
#include "ethernet/ethernet_messages.h"
#include "hid/hid_messages.h"
#include "serial_engine/serial_messages.h"

namespace orvo {
namespace {

// A log text as one line: without its line end.
constexpr std::string_view Line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

struct PhaseLine {
  std::string_view line;
  std::string_view phase;
};

// Each path's lines that mark a step, and the step under way after them.
// A text that several paths log ("Programming, Please Wait...",
// "Verification Complete!", "Enablement!") stands once.
constexpr PhaseLine kPhaseLines[] = {
    {Line(msg::kReadDataFileHeader), kPhaseConnecting},
    {Line(msg::kConnectedWithApp), kPhaseConnecting},
    // Logged once the unit's application answered: the enable comes next.
    {Line(msg::kConnectingToSystem), kPhaseEnabling},
    {Line(msg::kEnablement), kPhaseRebooting},
    // The reboot was asked for: next the bootloader (or the display
    // controller) is reached and its version, processor or ID read.
    {Line(msg::kRebootingSystem), kPhaseIdentifying},
    {Line(msg::kHidDetecting), kPhaseIdentifying},
    {Line(msg::kReadingTargetDeviceId), kPhaseIdentifying},
    {Line(msg::kErasing), kPhaseErasing},
    {Line(msg::kHidErasing), kPhaseErasing},
    {Line(eth_msg::kErasing), kPhaseErasing},
    {Line(msg::kProgramming), kPhaseProgramming},
    {Line(msg::kComProgramming), kPhaseProgramming},
    {Line(msg::kUpdatingNvm), kPhaseProgramming},
    {Line(msg::kVerifying), kPhaseVerifying},
    {Line(dmsg::kValidating), kPhaseVerifying},
    // The AN1094 path reads the code back once it is written.
    {Line(msg::kProgrammingCodeComplete), kPhaseVerifying},
    // After the check the unit is asked to restart.
    {Line(msg::kVerificationComplete), kPhaseRestarting},
    {Line(msg::kVerifyComplete), kPhaseRestarting},
};

}  // namespace

std::optional<std::string_view> PhaseAfterLogLine(std::string_view line) {
  for (const PhaseLine& row : kPhaseLines) {
    if (row.line == line) return row.phase;
  }
  return std::nullopt;
}

std::string_view PhaseOfOutcome(Outcome outcome) {
  return outcome == Outcome::kRunning ? kPhaseConnecting : OutcomeName(outcome);
}

}  // namespace orvo
