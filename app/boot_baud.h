#pragma once

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// At "Start", before anything reaches the unit: a bootloader baud rate asked
// for on a path whose bootloader keeps its own rate is refused, with the
// reason in the log. True when the run may go on.
bool AcceptBootBaud(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
