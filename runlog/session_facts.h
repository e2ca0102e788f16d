#pragma once

#include "runlog/recording_view.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The run log's facts as the session holds them now: the package file, the
// link of the armed path, the enable command (it carries the unit's
// password) and the outcome. Call on the engine loop.
RunFacts RunFactsOf(const COrvoFirmwareUpdaterDlg& dialog);

}  // namespace orvo
