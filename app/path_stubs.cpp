// Update paths that this build does not carry yet. Each refuses at "Start"
// with a clear log line; its tick operations are never reached.
#include "app/format.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"

namespace orvo {

void COrvoFirmwareUpdaterDlg::RefuseUnbuiltPath() {
  ClosePackageFile();
  EnableStart(false);
  AppendLog(Format(msg::kPathNotBuilt, static_cast<int>(m_header.m_nProtocol)));
  SetOutcome(Outcome::kRefused);
}

}  // namespace orvo
