#pragma once

#include "cli/options.h"

namespace orvo {

// `orvo-update --all` and `--watch` on this machine's backends: each unit's
// session gets its own clock, engine loop and backends. A package whose link
// cannot be read returns -1: the single run then refuses it as it always does.
int RunManyUnits(const CliOptions& options);

}  // namespace orvo
