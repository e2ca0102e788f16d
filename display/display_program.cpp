// Downloading the display image in chunks of up to 128 bytes, one chunk per
// tick, under XON/XOFF flow control.
#include <algorithm>
#include <array>
#include <chrono>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"
#include "links/d2xx.h"

namespace orvo {
namespace {

constexpr std::size_t kProgramChunk = 128;
constexpr std::uint32_t kDownloadReplyTimeoutMs = 1000;
constexpr std::uint32_t kChunkReplyTimeoutMs = 2;
constexpr auto kProgramSettlePause = std::chrono::milliseconds(2000);
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
// Write time-outs of the converter: while the controller may hold the
// download back with XOFF, and otherwise.
constexpr std::uint32_t kReadTimeoutMs = 1;
constexpr std::uint32_t kDownloadWriteTimeoutMs = 600;
constexpr std::uint32_t kWriteTimeoutMs = 250;

// 25 to about 75 over the download. Images under 50 bytes would divide by
// zero in the usual formula; they take the proportional one.
std::uint16_t DownloadProgress(std::uint32_t sent, std::int32_t size) {
  const std::int64_t divisor = size / 50;
  std::int64_t position = 25;
  if (divisor > 0) {
    position += sent / divisor;
  } else if (size > 0) {
    position += static_cast<std::int64_t>(sent) * 50 / size;
  }
  return static_cast<std::uint16_t>(std::min<std::int64_t>(position, 100));
}

}  // namespace

bool WriteDisplayChunk(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link,
                       std::span<const std::uint8_t> bytes) {
  if (link != kLinkComPort || !dlg.m_links.m_serialPort.m_bConfigured)
    return WriteLinkBytes(dlg, link, bytes);
  // The COM port's write limit is 50 ms + 2 ms per byte, and bytes go one per
  // write: a byte that the controller holds back with XOFF for longer would
  // give up. It is offered again until the converter's download write time
  // has passed for it.
  Clock& clock = dlg.m_platform.clock();
  for (std::uint8_t byte : bytes) {
    const std::uint32_t start_ms = clock.NowMs();
    for (;;) {
      std::size_t written = 0;
      if (!dlg.m_links.m_serialPort.WritePort(std::span(&byte, 1), written)) return false;
      if (written == 1) break;
      if (clock.NowMs() - start_ms >= kDownloadWriteTimeoutMs ||
          dlg.m_platform.stop().StopRequested()) {
        return false;
      }
    }
  }
  return true;
}

bool SetDisplayFlowControl(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, bool xon_xoff) {
  const std::uint16_t mode = xon_xoff ? kFtFlowXonXoff : kFtFlowNone;
  if (link < kDeviceSlots) {
    D2xxDriver* d2xx = dlg.m_platform.d2xx();
    if (!d2xx || !dlg.m_links.m_apDevices[link] || dlg.m_links.m_apDevices[link]->m_hDevice == 0)
      return false;
    const FT_HANDLE handle = dlg.m_links.m_apDevices[link]->m_hDevice;
    if (xon_xoff) {
      return d2xx->FT_SetFlowControl(handle, mode, kXon, kXoff) == kFtOk &&
             d2xx->FT_SetTimeouts(handle, kReadTimeoutMs, kDownloadWriteTimeoutMs) == kFtOk;
    }
    return d2xx->FT_SetFlowControl(handle, mode, 0, 0) == kFtOk &&
           d2xx->FT_SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs) == kFtOk;
  }
  if (link == kLinkComPort && dlg.m_links.m_serialPort.m_bConfigured) {
    return dlg.m_links.m_serialPort.SetPortFlowControl(mode, kXon, kXoff);
  }
  return false;
}

bool DisplayProgramStep(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  if (dlg.m_bRestartTransfer) {
    dlg.m_nLastProgress = 0;
    if (!dlg.m_display.m_pImageFile) {
      dlg.m_bTransferOk = 0;
      return true;
    }
    dlg.m_display.m_pImageFile->Rewind();
    dlg.m_bRestartTransfer = false;
    dlg.m_display.m_nImageLeft = dlg.m_display.m_nImageSize;
    dlg.m_display.m_nImageSent = 0;
    dlg.m_display.m_bFirstChunk = true;
    if (!SetDisplayFlowControl(dlg, link, true)) {
      dlg.m_bTransferOk = 0;
      return true;
    }
    PurgeLinkInput(dlg, link);
    SendDisplayCommand(dlg, link,
                       Format(slcd::kDownload, static_cast<long>(dlg.m_display.m_nImageSize)));
    BoundedBuffer<128> line;
    if (!ReadLinkLine(dlg, link, line, kDownloadReplyTimeoutMs) ||
        line.view().find(slcd::kErrorMark) != std::string_view::npos) {
      dlg.m_bTransferOk = 0;
      return true;
    }
  }

  bool done = false;
  auto fail = [&] {
    if (dlg.m_bTransferOk != 0) --dlg.m_bTransferOk;
    done = true;
  };
  if (dlg.m_display.m_nImageLeft <= 0) {
    done = true;
  } else {
    std::array<std::uint8_t, kProgramChunk> chunk{};
    const std::size_t want =
        std::min<std::size_t>(static_cast<std::size_t>(dlg.m_display.m_nImageLeft), kProgramChunk);
    const std::size_t got = dlg.m_display.m_pImageFile->Read(std::span(chunk).first(want));
    if (got != want) {
      // A file that shrank since it was checked: never send a short image.
      if (got != 0) {
        dlg.AppendLog(Format(dmsg::kShortImageRead,
                             static_cast<unsigned long>(dlg.m_display.m_nImageSent + got),
                             static_cast<long>(dlg.m_display.m_nImageSize)));
      }
      dlg.AppendLog(dmsg::kFileReadError);
      fail();
    } else {
      if (dlg.m_display.m_bFirstChunk) {
        chunk[0] = 0xFF;  // the marker goes in only after the checksum matched
        if (want > 1) chunk[1] = 0xFF;
        dlg.m_display.m_bFirstChunk = false;
      }
      BoundedBuffer<128> line;
      if (!WriteDisplayChunk(dlg, link, std::span(chunk).first(want))) {
        fail();
      } else if (ReadLinkLine(dlg, link, line, kChunkReplyTimeoutMs) &&
                 line.view().find(slcd::kErrorMark) != std::string_view::npos) {
        fail();
      } else {
        dlg.m_display.m_nImageSent += static_cast<std::uint32_t>(want);
        dlg.m_display.m_nImageLeft -= static_cast<std::int32_t>(want);
        if (dlg.m_display.m_nImageLeft == 0) {
          dlg.m_platform.clock().Sleep(kProgramSettlePause);
          line.clear();
          ReadLinkLine(dlg, link, line, kDownloadReplyTimeoutMs);
          done = true;
          SetDisplayFlowControl(dlg, link, false);
        }
        dlg.m_nProgress = DownloadProgress(dlg.m_display.m_nImageSent, dlg.m_display.m_nImageSize);
        dlg.SetAddressLabel(
            Format(dmsg::kLabelProcessing, static_cast<unsigned>(dlg.m_display.m_nImageSent)));
      }
    }
  }
  dlg.SendProgress();
  if (done) dlg.m_display.m_pImageFile.reset();
  return done;
}

}  // namespace orvo
