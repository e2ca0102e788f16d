#include "package/hex_record.h"

#include <string>

#include "package/record_line.h"

namespace orvo {

namespace {

constexpr std::uint8_t kUndecodedCount = 100;
constexpr int kLinesPerBlock = 4;

int EndOfData(HexRecord& record, std::uint16_t address) {
  record.m_nLength = 0;
  record.m_nType = kHexEnd;
  record.m_nAddress = address;
  return 1;
}

// A line that is not a record (no colon, a non-hexadecimal digit, fewer
// digits than its count declares) is reported like a wrong checksum, as an
// empty data record, so that every caller stops or skips as it does for a
// damaged line and nothing of the line reaches the buffer.
int RejectLine(HexRecord& record) {
  record.m_nLength = 0;
  record.m_nType = kHexData;
  return 0;
}

std::uint32_t FullAddress(const HexRecord& record, std::uint16_t offset) {
  return static_cast<std::uint32_t>(record.m_nUpperAddress) * 65536u + offset;
}

int TakeUpperAddress(std::string_view text, HexRecord& record) {
  auto upper = HexByteAt(text, kUpperAddressLowByte);
  if (!upper) return RejectLine(record);
  record.m_nUpperAddress = *upper;
  return 1;
}

}  // namespace

int ReadHexRecord(PackageFile& file, const PackageHeader& header, HexRecord& record,
                  std::span<std::uint8_t, 100> buffer) {
  std::string text;
  if (!ReadPackageLine(file, kHexLineBuffer, text)) return EndOfData(record, 0);
  auto head = ScanRecordHead(text);
  if (!head) return RejectLine(record);
  record.m_nLength = head->count;
  record.m_nAddress = head->offset;
  record.m_nType = head->type;

  if (head->type == kHexData && FullAddress(record, head->offset) > header.m_nEndAddress) {
    return EndOfData(record, 0);
  }
  if (head->type == kHexExtendedLinear) return TakeUpperAddress(text, record);
  if (head->type != kHexData) return 1;
  // A count of 100 or more cannot be held by a line; it is passed on undecoded.
  if (head->count >= kUndecodedCount) return 1;

  std::uint8_t checksum = 0;
  if (!DecodeRecordData(text, *head, buffer, checksum)) return RejectLine(record);
  record.m_nChecksum = checksum;
  auto data = std::span<const std::uint8_t>(buffer.data(), head->count);
  return RecordChecksum(head->count, head->offset, head->type, data) == checksum ? 1 : 0;
}

int ReadHexBlock(PackageFile& file, const PackageHeader& header, HexRecord& record,
                 std::span<std::uint8_t, 200> buffer, std::size_t& gathered,
                 std::uint16_t* first_offset) {
  gathered = 0;
  for (int line = 0; line < kLinesPerBlock; ++line) {
    std::string text;
    if (!ReadPackageLine(file, kHexLineBuffer, text)) return EndOfData(record, 0);
    auto head = ScanRecordHead(text);
    if (!head) return RejectLine(record);
    record.m_nLength = head->count;
    record.m_nType = head->type;

    if (head->type == kHexData) {
      std::uint32_t full = FullAddress(record, head->offset);
      if (full > header.m_nEndAddress) {
        return EndOfData(record, static_cast<std::uint16_t>(header.m_nEndAddress & 0xFFFFu));
      }
      // Data below the range is tested as type 4 and so fails its checksum.
      if (full < header.m_nOffset) record.m_nType = kHexExtendedLinear;
      if (line == 0) record.m_nAddress = head->offset;
      if (line == 0 && first_offset) *first_offset = head->offset;
      if (head->count < kUndecodedCount) {
        auto out = std::span<std::uint8_t>(buffer).subspan(gathered);
        std::uint8_t checksum = 0;
        if (!DecodeRecordData(text, *head, out, checksum)) return RejectLine(record);
        record.m_nChecksum = checksum;
        if (RecordChecksum(head->count, head->offset, record.m_nType, out.first(head->count)) !=
            checksum) {
          return 0;
        }
        gathered += head->count;
      }
    } else if (head->type == kHexExtendedLinear) {
      return TakeUpperAddress(text, record);
    } else if (head->type == kHexEnd) {
      return 1;
    }
  }
  return 1;
}

bool BodyHasEndRecord(PackageFile& file) {
  std::string text;
  while (ReadPackageLine(file, kHexLineBuffer, text)) {
    const auto head = ScanRecordHead(text);
    if (head && head->type == kHexEnd) return true;
  }
  return false;
}

}  // namespace orvo
