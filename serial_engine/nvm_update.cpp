// States 21 and 22: the NVM update, one settings command line per tick.
#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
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

void COrvoFirmwareUpdaterDlg::StateNvmUpdate(std::uint16_t link) {
  auto abort_first_tick = [this](std::string_view message) {
    if (!message.empty()) AppendLog(message);
    m_nNvmCount = 1;
    m_nNvmLeft = 1;
    m_nState = 12;
  };

  if (!m_bProgramStarted) {
    m_bProgramStarted = true;
    m_bNvmLineSkipped = false;
    AppendLog(msg::kUpdatingNvm);
    if (!OpenPackageFile()) {
      abort_first_tick(msg::kNvmOpenError);
    } else {
      ReadHeader();
      std::string line;
      if (!ReadPackageLine(*m_pPackageFile, kNvmLineBuffer, line)) {
        abort_first_tick(msg::kNvmReadError);
      } else if (!Contains(line, "N=")) {
        abort_first_tick(msg::kNvmNoCount);
      } else {
        std::int32_t count = m_nNvmCount;
        if (ScanDecAfter(line, "N=", count)) m_nNvmCount = count;
        m_nNvmLeft = m_nNvmCount;
      }
    }
  } else if (m_nNvmLeft == 0) {
    m_nState = 22;
  } else {
    std::string line;
    if (!m_pPackageFile || !ReadPackageLine(*m_pPackageFile, kNvmLineBuffer, line)) {
      AppendLog(msg::kNvmUpdateError);
      m_nState = 12;
    } else {
      PatchAppCommand(line, PatchMode::kPrefix, m_achUnitAddr);
      --m_nNvmLeft;
      line += "\r\n";
      m_platform.clock().Sleep(kNvmPause);
      const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                                line.size());
      bool done = false;
      for (int attempt = 0; attempt < kNvmSendAttempts && !done; ++attempt) {
        BoundedBuffer<100> reply;
        bool exchanged = FtdiTextExchange(bytes, link, reply);
        if (exchanged && Contains(reply.view(), "Rxd")) {
          done = true;
          if (m_nNvmLeft == 0) m_nState = 22;
        } else if (exchanged && Contains(reply.view(), "Busy")) {
          if (attempt + 1 < kNvmSendAttempts) m_platform.clock().Sleep(kNvmPause);
        } else {
          AppendLog(msg::kNvmUpdateError);
          m_nState = 12;
          break;
        }
      }
      if (!done && m_nState == 21) {
        // Given up after the unit stayed busy: the chain goes on, but the
        // line is named and the update does not count as a success.
        line.resize(line.size() - 2);
        AppendLog(Format(msg::kNvmLineSkipped, line.c_str()));
        m_bNvmLineSkipped = true;
      }
    }
  }

  int progress = 100;
  if (m_nNvmCount != 0) {
    progress =
        static_cast<int>((static_cast<std::int64_t>(m_nNvmCount) - m_nNvmLeft) * 100 / m_nNvmCount);
    if (progress >= 97 && progress <= 99) progress = 97;
  }
  SetProgressPos(progress);
}

void COrvoFirmwareUpdaterDlg::StateNvmEnd() {
  ClosePackageFile();
  AppendLog(msg::kNvmCompleted);
  EnableStart(false);
  m_bStepping = false;
  SetOutcome(m_bNvmLineSkipped ? Outcome::kFailed : Outcome::kSucceeded);
}

}  // namespace orvo
