#pragma once

#include <initializer_list>

#include "doctor/device_finding.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// Before a "no unit" box: logs why each attached device of `kinds` cannot
// be used, or that none is attached when `say_when_none`. Nothing is logged
// on a platform without a doctor.
void AppendNoUnitCauses(COrvoFirmwareUpdaterDlg& dialog, std::initializer_list<DeviceKind> kinds,
                        bool say_when_none = true);

}  // namespace orvo
