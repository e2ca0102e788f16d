/*
 * Runs a fresh examination, keeps the findings of the requested kinds and writes the outcome to
 * the dialog's log. An empty selection gives one line naming the kinds, or nothing if the caller
 * asked for silence.
 */
#include "doctor/no_unit_causes.h"

#include <algorithm>
#include <vector>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "doctor/classify.h"
#include "doctor/doctor_messages.h"

namespace orvo {

void AppendNoUnitCauses(COrvoFirmwareUpdaterDlg& dialog, std::initializer_list<DeviceKind> kinds,
                        bool say_when_none) {
  DeviceDoctor* doctor = dialog.m_platform.doctor();
  if (!doctor) return;
  std::vector<DeviceFinding> findings = doctor->Examine();
  std::erase_if(findings, [&](const DeviceFinding& finding) {
    return std::find(kinds.begin(), kinds.end(), finding.probe.kind) == kinds.end();
  });
  if (findings.empty()) {
    if (!say_when_none) return;
    std::string names;
    for (DeviceKind kind : kinds) {
      if (!names.empty()) names += " or ";
      names += DeviceKindName(kind);
    }
    dialog.AppendLog(Format(doctor_msg::kNothingAttached, names.c_str()));
    return;
  }
  const std::string lines = CauseLines(findings);
  // Devices may be attached and all usable; CauseLines then returns nothing and the log stays
  // untouched.
  if (!lines.empty()) dialog.AppendLog(lines);
}

}  // namespace orvo
