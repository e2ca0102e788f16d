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

constexpr std::size_t kChunk = 128;
constexpr std::uint32_t kDownloadReplyTimeoutMs = 1000;
constexpr std::uint32_t kChunkReplyTimeoutMs = 2;
constexpr auto kFlashSettlePause = std::chrono::milliseconds(2000);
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

bool COrvoFirmwareUpdaterDlg::WriteDisplayChunk(std::uint16_t link,
                                                std::span<const std::uint8_t> bytes) {
  if (link != kLinkComPort || !m_serialPort.m_bConfigured) return WriteLinkBytes(link, bytes);
  // The COM port's write limit is 50 ms + 2 ms per byte, and bytes go one per
  // write: a byte that the controller holds back with XOFF for longer would
  // give up. It is offered again until the converter's download write time
  // has passed for it.
  Clock& clock = m_platform.clock();
  for (std::uint8_t byte : bytes) {
    const std::uint32_t start_ms = clock.NowMs();
    for (;;) {
      std::size_t written = 0;
      if (!m_serialPort.WritePort(std::span(&byte, 1), written)) return false;
      if (written == 1) break;
      if (clock.NowMs() - start_ms >= kDownloadWriteTimeoutMs ||
          m_platform.stop().StopRequested()) {
        return false;
      }
    }
  }
  return true;
}

bool COrvoFirmwareUpdaterDlg::SetDisplayFlowControl(std::uint16_t link, bool xon_xoff) {
  const std::uint16_t mode = xon_xoff ? kFtFlowXonXoff : kFtFlowNone;
  if (link < kDeviceSlots) {
    D2xxDriver* d2xx = m_platform.d2xx();
    if (!d2xx || !m_apDevices[link] || m_apDevices[link]->m_hDevice == 0) return false;
    const FT_HANDLE handle = m_apDevices[link]->m_hDevice;
    if (xon_xoff) {
      return d2xx->FT_SetFlowControl(handle, mode, kXon, kXoff) == kFtOk &&
             d2xx->FT_SetTimeouts(handle, kReadTimeoutMs, kDownloadWriteTimeoutMs) == kFtOk;
    }
    return d2xx->FT_SetFlowControl(handle, mode, 0, 0) == kFtOk &&
           d2xx->FT_SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs) == kFtOk;
  }
  if (link == kLinkComPort && m_serialPort.m_bConfigured) {
    return m_serialPort.SetPortFlowControl(mode, kXon, kXoff);
  }
  return false;
}

bool COrvoFirmwareUpdaterDlg::DisplayProgramStep(std::uint16_t link) {
  if (m_bRestartTransfer) {
    m_nLastProgress = 0;
    if (!m_pImageFile) {
      m_bTransferOk = 0;
      return true;
    }
    m_pImageFile->Rewind();
    m_bRestartTransfer = false;
    m_nImageLeft = m_nImageSize;
    m_nImageSent = 0;
    m_bFirstChunk = true;
    if (!SetDisplayFlowControl(link, true)) {
      m_bTransferOk = 0;
      return true;
    }
    PurgeLinkInput(link);
    SendDisplayCommand(link, Format(slcd::kDownload, static_cast<long>(m_nImageSize)));
    BoundedBuffer<128> line;
    if (!ReadLinkLine(link, line, kDownloadReplyTimeoutMs) ||
        line.view().find(slcd::kErrorMark) != std::string_view::npos) {
      m_bTransferOk = 0;
      return true;
    }
  }

  bool done = false;
  auto fail = [&] {
    if (m_bTransferOk != 0) --m_bTransferOk;
    done = true;
  };
  if (m_nImageLeft <= 0) {
    done = true;
  } else {
    std::array<std::uint8_t, kChunk> chunk{};
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(m_nImageLeft), kChunk);
    const std::size_t got = m_pImageFile->Read(std::span(chunk).first(want));
    if (got != want) {
      // A file that shrank since it was checked: never send a short image.
      if (got != 0) {
        AppendLog(Format(dmsg::kShortImageRead, static_cast<unsigned long>(m_nImageSent + got),
                         static_cast<long>(m_nImageSize)));
      }
      AppendLog(dmsg::kFileReadError);
      fail();
    } else {
      if (m_bFirstChunk) {
        chunk[0] = 0xFF;  // the marker goes in only after the checksum matched
        if (want > 1) chunk[1] = 0xFF;
        m_bFirstChunk = false;
      }
      BoundedBuffer<128> line;
      if (!WriteDisplayChunk(link, std::span(chunk).first(want))) {
        fail();
      } else if (ReadLinkLine(link, line, kChunkReplyTimeoutMs) &&
                 line.view().find(slcd::kErrorMark) != std::string_view::npos) {
        fail();
      } else {
        m_nImageSent += static_cast<std::uint32_t>(want);
        m_nImageLeft -= static_cast<std::int32_t>(want);
        if (m_nImageLeft == 0) {
          m_platform.clock().Sleep(kFlashSettlePause);
          line.clear();
          ReadLinkLine(link, line, kDownloadReplyTimeoutMs);
          done = true;
          SetDisplayFlowControl(link, false);
        }
        m_nProgress = DownloadProgress(m_nImageSent, m_nImageSize);
        SetAddressLabel(Format(dmsg::kLabelProcessing, static_cast<unsigned>(m_nImageSent)));
      }
    }
  }
  SendProgress();
  if (done) m_pImageFile.reset();
  return done;
}

}  // namespace orvo
