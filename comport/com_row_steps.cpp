// States 28 and 30: the AN1094 row writes and their read-back, one row per
// tick, with the progress bar and the address label.
#include <algorithm>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "base/format.h"
#include "comport/an1094_commands.h"
#include "comport/comport_messages.h"

namespace orvo {

namespace {
using std::chrono::milliseconds;
constexpr milliseconds kChunkPause{50};
constexpr milliseconds kAckPause{100};
constexpr milliseconds kReadPause{200};
constexpr std::uint32_t kAckTimeoutMs = 500;
constexpr std::uint32_t kRowReadTimeoutMs = 1000;
constexpr std::size_t kChunk = 32;
// Row command writes that may fail in a row (one per tick) before the rows fail.
constexpr std::uint16_t kRowCommandAttempts = 20;
constexpr std::uint32_t kWriteProgressBase = 20;
constexpr std::uint32_t kWriteProgressSpan = 60;
constexpr std::uint32_t kVerifyProgressBase = 80;
constexpr std::uint32_t kVerifyProgressSpan = 20;

// The unit sends each instruction high byte first; the packed row holds it
// low byte first, as it was written.
bool RowMatches(std::span<const std::uint8_t, kAn1094RowBytes> reply,
                const std::array<std::uint8_t, kRowPackedBytes>& packed) {
  for (std::size_t i = 0; i < kAn1094RowBytes; i += 3) {
    if (reply[i] != packed[i + 2] || reply[i + 1] != packed[i + 1] || reply[i + 2] != packed[i]) {
      return false;
    }
  }
  return true;
}
}  // namespace

std::uint16_t RowProgress(const COrvoFirmwareUpdaterDlg& dlg, std::uint32_t address,
                          std::uint32_t base, std::uint32_t span) {
  // An End Address below the span would divide by zero; such a short image
  // moves the bar by whole addresses and stops at 100.
  const std::uint32_t divisor = std::max<std::uint32_t>(1, dlg.m_header.m_nEndAddress / span);
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(100, base + address / divisor));
}

bool ComWriteRowStep(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_bRestartTransfer) {
    dlg.m_bRestartTransfer = false;
    dlg.m_bTransferOk = 1;
    dlg.m_com.m_nWriteRow = 0;
    dlg.m_nLastProgress = 0;
    dlg.m_com.m_nRowWriteFailures = 0;
  }
  bool done = false;
  std::uint32_t address = std::uint32_t{dlg.m_com.m_nWriteRow} * kAn1094RowWords;
  const std::array<std::uint8_t, kRowPackedBytes>* packed = nullptr;
  if (dlg.m_com.m_nWriteRow >= kImageRows) {
    done = true;
  } else if (packed = NextUsedRow(dlg.m_com.m_nWriteRow, *dlg.m_com.m_pRowImage); !packed) {
    done = true;
  } else {
    address = std::uint32_t{dlg.m_com.m_nWriteRow} * kAn1094RowWords;
  }
  if (!done && !ComPortConfigured(dlg)) {
    dlg.m_strLog += msg::kFailToSendWriteCommand;
    dlg.m_bTransferOk = 0;
    done = true;
  }
  std::size_t written = 0;
  const bool command_sent = !done && dlg.m_links.m_serialPort.WritePort(
                                         An1094RowCommand(kAn1094WriteRow, address), written);
  if (!done && !command_sent && ++dlg.m_com.m_nRowWriteFailures >= kRowCommandAttempts) {
    // The port is gone or stuck: retrying on every tick would never end.
    dlg.m_strLog += msg::kFailToSendWriteCommand;
    dlg.m_bTransferOk = 0;
    done = true;
  }
  if (command_sent) {
    dlg.m_com.m_nRowWriteFailures = 0;
    // The data goes out in three pieces with pauses, as the bootloader takes it.
    bool sent = false;
    for (std::size_t piece = 0; piece < kRowPackedBytes; piece += kChunk) {
      dlg.m_platform.clock().Sleep(kChunkPause);
      sent = dlg.m_links.m_serialPort.WritePort(std::span(*packed).subspan(piece, kChunk), written);
    }
    if (!sent) {
      dlg.m_strLog += msg::kFailToSendWriteData;
      dlg.m_bTransferOk = 0;
      done = true;
    } else {
      const std::uint32_t skipped_ms = PauseBeforeReplyMs(dlg, kAckPause);
      std::array<std::uint8_t, 1> ack{};
      std::size_t count = 0;
      dlg.m_links.m_serialPort.ReadPort(ack, kAckTimeoutMs + skipped_ms, count);
      if (count == 1 && ack[0] == kAn1094Ack) {
        ++dlg.m_com.m_nWriteRow;
        done = dlg.m_com.m_nWriteRow >= kImageRows;
        // A copy of an acknowledgement is read as the next row's in both
        // pacings (one byte is read). After the last row fast pacing drops
        // what trails: with no pause before the later reads, a copy would
        // come after the read-back's purge and be read as row data.
        std::uint16_t next = dlg.m_com.m_nWriteRow;
        if (!NextUsedRow(next, *dlg.m_com.m_pRowImage)) {
          DropWhatTrailsReply(dlg, kLinkComPort, kAckPause);
        }
      } else {
        dlg.m_strLog += msg::kFailToGetAck;
        dlg.m_bTransferOk = 0;
        done = true;
      }
    }
  }
  // A failed command write is tried again on the next tick, without a message.
  dlg.m_nProgress = RowProgress(dlg, address, kWriteProgressBase, kWriteProgressSpan);
  dlg.SetAddressLabel(Format(msg::kComProcessingLabel, static_cast<unsigned>(address)));
  dlg.SendProgress();
  return done;
}

bool ComVerifyRowStep(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_bRestartTransfer) {
    dlg.m_bRestartTransfer = false;
    dlg.m_bTransferOk = 1;
    dlg.m_com.m_nWriteRow = 0;
    dlg.m_nLastProgress = 0;
  }
  std::uint32_t address = std::uint32_t{dlg.m_com.m_nWriteRow} * kAn1094RowWords;
  const std::array<std::uint8_t, kRowPackedBytes>* packed =
      dlg.m_com.m_nWriteRow < kImageRows
          ? NextUsedRow(dlg.m_com.m_nWriteRow, *dlg.m_com.m_pRowImage)
          : nullptr;
  if (!packed) {
    dlg.m_nProgress = 100;  // every row matched
    dlg.SendProgress();
    return true;
  }
  address = std::uint32_t{dlg.m_com.m_nWriteRow} * kAn1094RowWords;
  bool done = true;
  if (!ComPortConfigured(dlg)) {
    dlg.m_strLog += msg::kSerialPortNotOk;
    dlg.m_bTransferOk = 0;
  } else {
    std::size_t written = 0;
    const auto command = An1094RowCommand(kAn1094ReadRow, address);
    dlg.m_links.m_serialPort.PurgePort(true, false);
    if (!dlg.m_links.m_serialPort.WritePort(command, written) || written != command.size()) {
      dlg.m_strLog += msg::kFailToSendReadCommand;
      dlg.m_bTransferOk = 0;
    } else {
      const std::uint32_t skipped_ms = PauseBeforeReplyMs(dlg, kReadPause);
      std::array<std::uint8_t, kAn1094RowBytes> reply{};
      std::size_t count = 0;
      dlg.m_links.m_serialPort.ReadPort(reply, kRowReadTimeoutMs + skipped_ms, count);
      if (count != reply.size()) {
        dlg.m_strLog += msg::kFailToGetData;
        dlg.m_bTransferOk = 0;
      } else if (!RowMatches(reply, *packed)) {
        dlg.m_strLog += msg::kDataDifferent;
        dlg.m_bTransferOk = 0;
      } else {
        ++dlg.m_com.m_nWriteRow;
        done = dlg.m_com.m_nWriteRow >= kImageRows;
        if (done) dlg.m_nProgress = 100;
      }
    }
  }
  if (dlg.m_bTransferOk != 0 && !done) {
    dlg.m_nProgress = RowProgress(dlg, address, kVerifyProgressBase, kVerifyProgressSpan);
  }
  dlg.SetAddressLabel(Format(msg::kComVerifyingLabel, static_cast<unsigned>(address)));
  dlg.SendProgress();
  return done;
}

void StateWriteRows(COrvoFirmwareUpdaterDlg& dlg) {
  if (!ComWriteRowStep(dlg)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(msg::kProgrammingCodeComplete);
    dlg.m_com.m_nCmWrites = 0;
    dlg.m_nState = 29;
  } else {
    dlg.AppendLog(msg::kComProgrammingError);
    dlg.m_nState = 12;
  }
  dlg.m_bProgramStarted = false;
}

void StateVerifyRows(COrvoFirmwareUpdaterDlg& dlg) {
  if (!ComVerifyRowStep(dlg)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(msg::kVerifyComplete);
    dlg.m_nState = 31;
  } else {
    dlg.AppendLog(msg::kVerifyError);
    dlg.m_nState = 12;
  }
}

}  // namespace orvo
