#include "app/boot_baud.h"

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "package/path_table.h"

namespace orvo {
namespace {

constexpr std::string_view kBootBaudRefused =
    "The bootloader of protocol %u (%s) keeps its own baud rate: a bootloader baud rate of %lu "
    "cannot be used. Nothing was sent to the unit. Update Aborted!\r\n";

}  // namespace

bool AcceptBootBaud(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_options.boot_baud) return true;
  const PathRow& row = PathFor(dlg.m_header.m_nProtocol);
  if (BootloaderMeasuresBaud(row.bootloader)) return true;
  dlg.AppendLog(Format(kBootBaudRefused, static_cast<unsigned>(dlg.m_header.m_nProtocol),
                       std::string(row.name).c_str(),
                       static_cast<unsigned long>(*dlg.m_options.boot_baud)));
  dlg.EnableStart(false);
  dlg.SetOutcome(Outcome::kRefused);
  return false;
}

}  // namespace orvo
