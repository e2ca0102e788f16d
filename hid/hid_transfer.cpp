// The image of the programming range and the two per-tick transfers of the
// HID sequence: programming and verification, one report per call.
#include <algorithm>
#include <array>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "hid/hid_messages.h"
#include "hid/hid_reply.h"
#include "hid/hid_reports.h"

namespace orvo {

namespace {

// The readers address 24 bits, so no range can need a larger image.
constexpr std::uint64_t kHidImageLimit = std::uint64_t{1} << 24;
constexpr int kProgramBase = 25;
constexpr int kProgramSpan = 50;
constexpr int kProgramShownMax = 72;
constexpr int kProgramShownAs = 75;
constexpr int kVerifyBase = 75;
constexpr int kVerifySpan = 25;
constexpr int kVerifyShownMax = 97;
constexpr int kProgressEnd = 100;

// base + done / (size / span), as the bar has always moved. Ranges shorter
// than `span` bytes, where that divisor is 0, move in proportion instead.
std::uint16_t ProgressPosition(std::int32_t done, std::int32_t size, int base, int span) {
  if (size <= 0) return static_cast<std::uint16_t>(base);
  const std::int32_t divisor = size / span;
  const std::int64_t step = divisor != 0 ? done / divisor : std::int64_t{done} * span / size;
  return static_cast<std::uint16_t>(base + step);
}

void StartCursor(COrvoFirmwareUpdaterDlg& d, HidCursor& cursor) {
  cursor.address = d.m_header.m_nOffset;
  cursor.position = 0;
  cursor.remaining = static_cast<std::int32_t>(d.m_hid.m_pImage.size());
  d.m_hid.m_nImageSize = cursor.remaining;
  d.m_bTransferOk = 1;
  d.m_bRestartTransfer = false;
}

void Advance(HidCursor& cursor, std::size_t n) {
  cursor.address += static_cast<std::uint32_t>(n);
  cursor.position += n;
  cursor.remaining -= static_cast<std::int32_t>(n);
}

std::span<const std::uint8_t> NextChunk(const COrvoFirmwareUpdaterDlg& d, const HidCursor& cursor) {
  const std::size_t left =
      d.m_hid.m_pImage.size() - std::min(cursor.position, d.m_hid.m_pImage.size());
  const std::size_t n = std::min({static_cast<std::size_t>(cursor.remaining), kHidChunk, left});
  return std::span(d.m_hid.m_pImage).subspan(std::min(cursor.position, d.m_hid.m_pImage.size()), n);
}

void ShowTransferProgress(COrvoFirmwareUpdaterDlg& d, const HidCursor& cursor, bool verify) {
  d.m_nBytesDone = static_cast<std::uint32_t>(d.m_hid.m_nImageSize - cursor.remaining);
  const auto done = static_cast<std::int32_t>(d.m_nBytesDone);
  d.m_nProgress = verify ? ProgressPosition(done, d.m_hid.m_nImageSize, kVerifyBase, kVerifySpan)
                         : ProgressPosition(done, d.m_hid.m_nImageSize, kProgramBase, kProgramSpan);
  d.SetAddressLabel(Format(msg::kHidProcessingAddress, cursor.address));
  if (d.m_nProgress == d.m_nLastProgress) return;
  d.m_nLastProgress = d.m_nProgress;
  int shown = d.m_nProgress;
  if (!verify && shown > kProgramShownMax) shown = kProgramShownAs;
  if (verify && shown > kVerifyShownMax && shown != kProgressEnd) shown = kVerifyShownMax;
  d.SetProgressPos(shown);
}

}  // namespace

bool LoadHidImage(COrvoFirmwareUpdaterDlg& dlg, std::uint32_t start, std::uint32_t length) {
  dlg.m_hid.m_pImage.clear();
  const std::uint64_t size = std::uint64_t{length} + 1;
  if (size > kHidImageLimit) return false;
  dlg.m_hid.m_pImage.assign(static_cast<std::size_t>(size), 0xFF);
  dlg.m_record.m_nUpperAddress = 0;
  const std::uint64_t end = std::uint64_t{start} + size;  // one past the range
  while (dlg.m_pPackageFile) {
    std::array<std::uint8_t, kHexLineBuffer> buffer{};
    // A package cut short reads like its end: only an end record ends it.
    if (dlg.m_pPackageFile->AtEnd()) break;
    if (ReadHexRecord(*dlg.m_pPackageFile, dlg.m_header, dlg.m_record, buffer) == 0) break;
    if (dlg.m_record.m_nType == kHexEnd) return true;
    if (dlg.m_record.m_nType == kHexExtendedLinear) continue;
    // A record of another type may have been data: a hole in the image
    // would be programmed and verified as 0xFF.
    if (dlg.m_record.m_nType != kHexData) break;
    // A count the reader could not decode brought no data.
    if (dlg.m_record.m_nLength >= buffer.size()) continue;
    // A record counts where it overlaps the range, its last byte included.
    const std::uint64_t address =
        std::uint64_t{dlg.m_record.m_nUpperAddress} * 65536u + dlg.m_record.m_nAddress;
    const std::uint64_t from = std::max<std::uint64_t>(address, start);
    const std::uint64_t to = std::min<std::uint64_t>(address + dlg.m_record.m_nLength, end);
    for (std::uint64_t a = from; a < to; ++a) dlg.m_hid.m_pImage[a - start] = buffer[a - address];
  }
  dlg.m_hid.m_pImage.clear();
  return false;
}

bool HidProgramStep(COrvoFirmwareUpdaterDlg& dlg) {
  bool finished = false;
  if (dlg.m_bRestartTransfer) {
    dlg.m_nLastProgress = 0;
    if (dlg.m_hid.m_pImage.empty()) {
      dlg.m_bTransferOk = 0;
      dlg.ClosePackageFile();
      return true;
    }
    StartCursor(dlg, dlg.m_hid.m_programCursor);
  } else if (dlg.m_hid.m_programCursor.remaining > 0) {
    const auto chunk = NextChunk(dlg, dlg.m_hid.m_programCursor);
    if (dlg.m_hid.m_hidDevice.WriteReport(
            HidDataReport(kHidProgram, dlg.m_hid.m_programCursor.address, chunk))) {
      Advance(dlg.m_hid.m_programCursor, chunk.size());
    } else {
      dlg.m_bTransferOk = 0;
      dlg.AppendLog(msg::kHidSendDataError);
      finished = true;
    }
  } else {
    // A failed "program complete" is sent again on the next call.
    finished = dlg.m_hid.m_hidDevice.WriteReport(HidCommandReport(kHidProgramComplete));
  }
  ShowTransferProgress(dlg, dlg.m_hid.m_programCursor, false);
  if (finished) dlg.ClosePackageFile();
  return finished;
}

bool HidVerifyStep(COrvoFirmwareUpdaterDlg& dlg) {
  bool finished = false;
  if (dlg.m_bRestartTransfer) {
    dlg.m_nLastProgress = 0;
    if (dlg.m_hid.m_pImage.empty()) {
      dlg.m_bTransferOk = 0;
      return true;
    }
    StartCursor(dlg, dlg.m_hid.m_verifyCursor);
  } else if (dlg.m_hid.m_verifyCursor.remaining > 0) {
    const auto chunk = NextChunk(dlg, dlg.m_hid.m_verifyCursor);
    const HidReport request = HidDataReport(kHidGetData, dlg.m_hid.m_verifyCursor.address, chunk);
    HidReport reply{};
    if (!dlg.m_hid.m_hidDevice.WriteReport(request)) {
      dlg.m_bTransferOk = 0;
      dlg.AppendLog(msg::kHidSendDataError);
      finished = true;
    } else if (!ReadHidReplyTo(dlg.m_hid.m_hidDevice, request, reply)) {
      dlg.m_bTransferOk = 0;
      dlg.AppendLog(msg::kHidReadDataError);
      finished = true;
    } else {
      // The bootloader answers with the data where the request put it:
      // right-aligned, ending at byte 64, also for a short last chunk.
      const auto first = static_cast<std::ptrdiff_t>(HidDataStart(chunk.size()));
      if (std::equal(request.begin() + first, request.end(), reply.begin() + first)) {
        Advance(dlg.m_hid.m_verifyCursor, chunk.size());
      } else {
        dlg.m_bTransferOk = 0;
        dlg.AppendLog(msg::kHidReadDataError);
        finished = true;
      }
    }
  } else {
    finished = true;
  }
  ShowTransferProgress(dlg, dlg.m_hid.m_verifyCursor, true);
  if (finished) dlg.m_hid.m_pImage.clear();
  return finished;
}

}  // namespace orvo
