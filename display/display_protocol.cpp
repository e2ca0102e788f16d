// The SLCD controller's command interpreter before any flash is touched:
// bringing it to its prompt, its model and version, its flash size.
#include <chrono>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"
#include "display/reply_scan.h"

namespace orvo {
namespace {

constexpr std::uint32_t kQueryTimeoutMs = 1000;
// Four silent reads use up the wake budget.
constexpr int kWakeBudget = 1000;
constexpr int kWakeSilentCost = 250;
// A controller that keeps talking without ever showing its prompt is given
// up after this long (four silent reads take about 4 s).
constexpr std::uint32_t kWakeChatterLimitMs = 10000;
constexpr int kVersionRounds = 3;
constexpr auto kSettlePause = std::chrono::milliseconds(100);

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "%d.%d.%d" after an optional lead-in pattern already consumed; stores what
// it parsed, as a scan would, and tells whether all three numbers came.
bool ScanVersion(ReplyScan& scan, std::array<std::int32_t, 3>& version) {
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0 && !scan.Literal('.')) return false;
    if (!scan.Decimal(version[i])) return false;
  }
  return true;
}

}  // namespace

bool SendDisplayCommand(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                        std::string_view command) {
  return WriteLinkBytes(dlg, link, Bytes(command));
}

bool DisplayWake(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  Clock& clock = dlg.m_platform.clock();
  PurgeLinkInput(dlg, link);
  SendDisplayCommand(dlg, link, slcd::kWake);
  const std::uint32_t start_ms = clock.NowMs();
  bool awake = false;
  int budget = 0;
  while (budget < kWakeBudget) {
    BoundedBuffer<128> line;
    if (!ReadLinkLine(dlg, link, line, kQueryTimeoutMs)) {
      SendDisplayCommand(dlg, link, slcd::kReturn);
      budget += kWakeSilentCost;
      continue;
    }
    if (line.view().starts_with(slcd::kPrompt)) {
      awake = true;
      break;
    }
    if (clock.NowMs() - start_ms >= kWakeChatterLimitMs) {
      dlg.AppendLog(Format(dmsg::kNoPromptInTime, static_cast<unsigned>(kWakeChatterLimitMs)));
      break;
    }
  }
  clock.Sleep(kSettlePause);
  PurgeLinkInput(dlg, link);
  return awake;
}

bool DisplayReadModel(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  dlg.m_display.m_nDisplayModel = slcd::kModelNone;
  dlg.m_platform.clock().Sleep(kSettlePause);
  BoundedBuffer<128> line;
  int failed = 0;
  while (dlg.m_display.m_nDisplayModel == slcd::kModelNone && failed < kVersionRounds) {
    SendDisplayCommand(dlg, link, slcd::kVersion);
    line.clear();
    if (ReadLinkLine(dlg, link, line, kQueryTimeoutMs)) {
      const std::string_view text = line.view();
      if (text.find(slcd::kNamePlus) != std::string_view::npos) {
        dlg.m_display.m_nDisplayModel = slcd::kModelSlcd5Plus;
      } else if (text.find(slcd::kName5) != std::string_view::npos) {
        dlg.m_display.m_nDisplayModel = slcd::kModelSlcd5;
      } else if (text.find(slcd::kNameAny) != std::string_view::npos) {
        dlg.m_display.m_nDisplayModel = slcd::kModelSlcd;
      }
    }
    if (dlg.m_display.m_nDisplayModel == slcd::kModelNone) ++failed;
  }
  if (dlg.m_display.m_nDisplayModel == slcd::kModelNone) return false;

  std::string_view text = line.view();
  if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd) {
    if (text.starts_with(':')) text.remove_prefix(1);
    ReplyScan scan(text);
    return ScanVersion(scan, dlg.m_display.m_anDisplayVersion);
  }
  const std::size_t at = text.find(" V");
  if (at == std::string_view::npos) return true;  // version left as it was
  ReplyScan scan(text.substr(at));
  scan.SkipBlanks();
  if (!scan.Literal('V')) return false;
  return ScanVersion(scan, dlg.m_display.m_anDisplayVersion);
}

bool DisplayReadFlashSize(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                          std::int32_t& flash_size) {
  PurgeLinkInput(dlg, link);
  SendDisplayCommand(dlg, link, slcd::kFlashSize);
  BoundedBuffer<128> line;
  if (!ReadLinkLine(dlg, link, line, kQueryTimeoutMs)) return false;
  ReplyScan scan(line.view());
  if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd) {
    const bool parsed = scan.Decimal(flash_size);
    dlg.m_display.m_nSectorSize = slcd::kModel1SectorSize;
    return parsed;
  }
  if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd5 ||
      dlg.m_display.m_nDisplayModel == slcd::kModelSlcd5Plus) {
    if (!scan.Decimal(flash_size)) return false;
    scan.SkipBlanks();
    return scan.Decimal(dlg.m_display.m_nSectorSize);
  }
  return false;
}

}  // namespace orvo
