// States 21 and 22: the NVM update, one settings command line per tick.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "base/format.h"
#include "links/serial_links.h"
#include "package/package_header.h"
#include "serial_engine/app_command.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
constexpr std::size_t kNvmLineBuffer = 100;
constexpr Duration kNvmPause = std::chrono::milliseconds(200);
constexpr int kNvmSendAttempts = 3;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
}  // namespace

void StateNvmUpdate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  auto abort_first_tick = [&dlg](std::string_view message) {
    if (!message.empty()) dlg.AppendLog(message);
    dlg.m_serial.m_nNvmCount = 1;
    dlg.m_serial.m_nNvmLeft = 1;
    dlg.m_nState = 12;
  };

  if (!dlg.m_bProgramStarted) {
    dlg.m_bProgramStarted = true;
    dlg.m_serial.m_bNvmLineSkipped = false;
    dlg.AppendLog(msg::kUpdatingNvm);
    if (!dlg.OpenPackageFile()) {
      abort_first_tick(msg::kNvmOpenError);
    } else {
      dlg.ReadHeader();
      std::string line;
      if (!ReadPackageLine(*dlg.m_pPackageFile, kNvmLineBuffer, line)) {
        abort_first_tick(msg::kNvmReadError);
      } else if (!Contains(line, "N=")) {
        abort_first_tick(msg::kNvmNoCount);
      } else {
        std::int32_t count = dlg.m_serial.m_nNvmCount;
        if (ScanDecAfter(line, "N=", count)) dlg.m_serial.m_nNvmCount = count;
        dlg.m_serial.m_nNvmLeft = dlg.m_serial.m_nNvmCount;
      }
    }
  } else if (dlg.m_serial.m_nNvmLeft == 0) {
    dlg.m_nState = 22;
  } else {
    std::string line;
    if (!dlg.m_pPackageFile || !ReadPackageLine(*dlg.m_pPackageFile, kNvmLineBuffer, line)) {
      dlg.AppendLog(msg::kNvmUpdateError);
      dlg.m_nState = 12;
    } else {
      PatchAppCommand(line, PatchMode::kPrefix, dlg.m_serial.m_achUnitAddr);
      --dlg.m_serial.m_nNvmLeft;
      line += "\r\n";
      PauseBeforeRequest(dlg, kNvmPause);
      const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                                line.size());
      bool done = false;
      for (int attempt = 0; attempt < kNvmSendAttempts && !done; ++attempt) {
        BoundedBuffer<100> reply;
        bool exchanged = FtdiTextExchange(dlg, bytes, link, reply);
        if (exchanged && Contains(reply.view(), "Rxd")) {
          done = true;
          if (dlg.m_serial.m_nNvmLeft == 0) {
            dlg.m_nState = 22;
          } else {
            // A copy of this answer must not be read as the next line's:
            // the last line's refusal would pass unseen.
            DropWhatTrailsReply(dlg, link, kFtdiTextReplyPause);
          }
        } else if (exchanged && Contains(reply.view(), "Busy")) {
          // A busy unit asked for time: it gets the pause in both pacings.
          if (attempt + 1 < kNvmSendAttempts) dlg.m_platform.clock().Sleep(kNvmPause);
        } else {
          dlg.AppendLog(msg::kNvmUpdateError);
          dlg.m_nState = 12;
          break;
        }
      }
      if (!done && dlg.m_nState == 21) {
        // Given up after the unit stayed busy: the chain goes on, but the
        // line is named and the update does not count as a success.
        line.resize(line.size() - 2);
        dlg.AppendLog(Format(msg::kNvmLineSkipped, line.c_str()));
        dlg.m_serial.m_bNvmLineSkipped = true;
      }
    }
  }

  int progress = 100;
  if (dlg.m_serial.m_nNvmCount != 0) {
    progress = static_cast<int>(
        (static_cast<std::int64_t>(dlg.m_serial.m_nNvmCount) - dlg.m_serial.m_nNvmLeft) * 100 /
        dlg.m_serial.m_nNvmCount);
    if (progress >= 97 && progress <= 99) progress = 97;
  }
  dlg.SetProgressPos(progress);
}

void StateNvmEnd(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.ClosePackageFile();
  dlg.AppendLog(msg::kNvmCompleted);
  dlg.EnableStart(false);
  dlg.m_bStepping = false;
  dlg.SetOutcome(dlg.m_serial.m_bNvmLineSkipped ? Outcome::kFailed : Outcome::kSucceeded);
}

}  // namespace orvo
