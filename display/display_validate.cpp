// Validation of the downloaded image: the controller's checksum against the
// file's, then the two marker bytes and, on the larger models, loading the
// new image from flash.
#include <algorithm>
#include <array>
#include <chrono>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "display/display_commands.h"
#include "display/display_messages.h"
#include "display/reply_scan.h"

namespace orvo {
namespace {

constexpr std::size_t kChunk = 128;
constexpr auto kFlashSettlePause = std::chrono::milliseconds(2000);
constexpr std::uint32_t kChecksumTimeoutMs = 15000;
constexpr std::uint32_t kReplyTimeoutMs = 1000;
constexpr std::uint32_t kLoadLineTimeoutMs = 10000;
// Loading the image into the controller's RAM is given up after this long,
// however many ":loading" lines keep coming.
constexpr std::uint32_t kLoadLimitMs = 120000;

// "0x%X": the line must start with "0x"; the low 16 bits are the checksum.
bool ParseChecksum(std::string_view line, std::uint16_t& checksum) {
  ReplyScan scan(line);
  std::uint32_t value = 0;
  if (!scan.Literal('0') || !scan.Literal('x') || !scan.Hex(value)) return false;
  checksum = static_cast<std::uint16_t>(value & 0xFFFFu);
  return true;
}

}  // namespace

bool DisplayValidate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  dlg.m_display.m_pImageFile =
      ImageFile::Open(dlg.PackageFolder() / dlg.m_header.m_szProcessor.str());
  if (!dlg.m_display.m_pImageFile) {
    dlg.AppendLog(dmsg::kFileReadError);
    return false;
  }
  Clock& clock = dlg.m_platform.clock();
  const bool result = [&] {
    dlg.m_display.m_pImageFile->Rewind();
    clock.Sleep(kFlashSettlePause);
    PurgeLinkInput(dlg, link);
    SendDisplayCommand(dlg, link,
                       Format(slcd::kChecksum, 0ul,
                              static_cast<unsigned long>(
                                  static_cast<std::uint32_t>(dlg.m_display.m_nImageSize - 1))));
    BoundedBuffer<128> line;
    if (!ReadLinkLine(dlg, link, line, kChecksumTimeoutMs)) {
      dlg.AppendLog(dmsg::kReadCrcError);
      return false;
    }
    std::uint16_t reported = 0;
    const bool parsed = ParseChecksum(line.view(), reported);

    std::uint16_t crc = 0xFFFF;
    std::int32_t left = dlg.m_display.m_nImageSize;
    bool first = true;
    while (left > 0) {
      std::array<std::uint8_t, kChunk> chunk{};
      const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(left), kChunk);
      if (dlg.m_display.m_pImageFile->Read(std::span(chunk).first(want)) != want) {
        dlg.AppendLog(dmsg::kReadFileError);
        return false;
      }
      if (first) {
        chunk[0] = 0xFF;
        if (want > 1) chunk[1] = 0xFF;
        first = false;
      }
      crc = DisplayCrc(crc, std::span(chunk).first(want), dlg.m_display.m_nDisplayModel);
      left -= static_cast<std::int32_t>(want);
    }
    if (!parsed || crc != reported) {
      dlg.AppendLog(dmsg::kCrcMismatch);
      return false;
    }

    dlg.m_display.m_pImageFile->Rewind();
    std::array<std::uint8_t, 2> marker{};
    const bool marker_read = dlg.m_display.m_pImageFile->Read(marker) == marker.size();
    const auto marker_failed = [&] {
      dlg.AppendLog(dmsg::kMarkerOrLoadFailed);
      return false;
    };
    SendDisplayCommand(dlg, link, slcd::kMarkerDownload);
    line.clear();
    if (!marker_read || !ReadLinkLine(dlg, link, line, kReplyTimeoutMs)) return marker_failed();
    WriteLinkBytes(dlg, link, marker);
    line.clear();
    if (!ReadLinkLine(dlg, link, line, kReplyTimeoutMs) ||
        !line.view().starts_with(slcd::kPrompt)) {
      return marker_failed();
    }
    dlg.m_nProgress = 100;
    dlg.SendProgress();
    if (dlg.m_display.m_nDisplayModel == slcd::kModelSlcd) return true;

    SendDisplayCommand(dlg, link, slcd::kLoad);
    line.clear();
    if (!ReadLinkLine(dlg, link, line, kReplyTimeoutMs)) return marker_failed();
    const std::uint32_t load_start = clock.NowMs();
    for (;;) {
      if (line.view().starts_with(slcd::kPrompt)) return true;
      if (clock.NowMs() - load_start >= kLoadLimitMs) {
        dlg.AppendLog(Format(dmsg::kLoadTooLong, static_cast<unsigned>(kLoadLimitMs)));
        return marker_failed();
      }
      if (line.view().find(slcd::kLoading) != std::string_view::npos) {
        SendDisplayCommand(dlg, link, slcd::kReturn);
      }
      line.clear();
      if (!ReadLinkLine(dlg, link, line, kLoadLineTimeoutMs)) return marker_failed();
    }
  }();
  dlg.m_display.m_pImageFile.reset();
  return result;
}

}  // namespace orvo
