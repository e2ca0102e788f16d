#pragma once

#include <optional>
#include <string_view>

#include "base/outcome.h"

namespace orvo {

// The phases of an update as the live summary shows them.
inline constexpr std::string_view kPhaseConnecting = "connecting";
inline constexpr std::string_view kPhaseEnabling = "enabling";
inline constexpr std::string_view kPhaseRebooting = "rebooting";
inline constexpr std::string_view kPhaseIdentifying = "identifying";
inline constexpr std::string_view kPhaseErasing = "erasing";
inline constexpr std::string_view kPhaseProgramming = "programming";
inline constexpr std::string_view kPhaseVerifying = "verifying";
inline constexpr std::string_view kPhaseRestarting = "restarting";

// The phase that begins with a line of the session's log (without its line
// end): the paths log a step when it is done or when it starts, so a line
// names the step under way after it. None for a line that begins no phase.
std::optional<std::string_view> PhaseAfterLogLine(std::string_view line);

// The phase an outcome shows: a running session starts by reaching its
// unit; a final outcome is its own name.
std::string_view PhaseOfOutcome(Outcome outcome);

}  // namespace orvo
