// Before the unit is touched, walks the whole package the way the program and
// verify phases will and refuses one that they could not write and check as
// it stands: a damaged or unknown record, a write block that would not be
// whole or not at its own addresses, a read-back group that is not contiguous,
// or block sizes the device table never gave.
#include <optional>
#include <string>

#include "app/format.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "bootloader/boot_frames.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {

constexpr std::size_t kRecordSlot = 16;
constexpr int kFirstBodyLine = 11;
constexpr int kVerifyGroup = 4;
// A package line holds at most 43 data bytes.
constexpr std::size_t kMaxRecordData = 43;

struct Problem {
  int line = 0;
  std::string text;
};

class PackageWalker {
 public:
  PackageWalker(PackageFile& file, const PackageHeader& header) : file_(file), header_(header) {}

  std::optional<Problem> Run() {
    const BootProtocol protocol = BootProtocolFor(header_.m_nProtocol);
    if (protocol == BootProtocol::kAn1310 && !header_.m_bBlockSizesSet) {
      return Problem{3, "this microcontroller is not supported"};
    }
    if (protocol == BootProtocol::kAn1310 && header_.m_nWriteBlock == 0) {
      return Problem{3, "the device table gives no write block"};
    }
    unit_ = protocol == BootProtocol::kAn1310         ? header_.m_nWriteBlock
            : header_.m_szRebootCmd.starts_with("pp") ? 2
                                                      : 8;
    join_ = (header_.m_nProtocol == 1310 || header_.m_nProtocol == 851) &&
            header_.m_nWriteBlock > kRecordSlot;
    std::uint32_t block_base = 0;
    std::size_t block_count = 0;
    std::size_t block_records = 0;
    int block_line = 0;
    int group_lines = 0;
    bool group_open = false;
    std::uint32_t group_next = 0;

    while (true) {
      std::array<std::uint8_t, 100> data{};
      const int line = kFirstBodyLine + lines_++;
      if (file_.AtEnd()) return Problem{line, "the package ends before its end record"};
      if (ReadHexRecord(file_, header_, record_, data) == 0) {
        return Problem{line, "the record is damaged (checksum or layout)"};
      }
      const std::uint8_t type = record_.m_nType;
      if (type != kHexData && type != kHexEnd && type != kHexExtendedLinear) {
        return Problem{line, Format("record type %d is not supported", type)};
      }
      const bool data_line = type == kHexData;
      if (data_line && record_.m_nLength > kMaxRecordData) {
        return Problem{
            line, Format("a record of %d bytes does not fit a package line", record_.m_nLength)};
      }
      const std::uint32_t full =
          (static_cast<std::uint32_t>(record_.m_nUpperAddress) << 16) | record_.m_nAddress;
      const bool below = record_.m_nUpperAddress == 0 && record_.m_nAddress < header_.m_nOffset;

      // Read-back groups: up to four lines, ended early by any non-data line.
      if (data_line && !below) {
        if (group_open && full != group_next) {
          return Problem{line, "the records of a read-back group are not contiguous"};
        }
        if (!group_open) group_open = true;
        group_next = full + record_.m_nLength;
      } else if (data_line && below && group_open) {
        return Problem{line, "a record below the range follows data of the range"};
      }
      ++group_lines;
      if (!data_line || group_lines == kVerifyGroup) {
        group_lines = 0;
        group_open = false;
      }

      // Write blocks: joined records must be 16 bytes each, contiguous, and
      // every block must be whole and start on a block boundary.
      const bool empty_record = data_line && record_.m_nLength == 0 && !join_;
      if (empty_record) {
        // nothing to write: the program phase passes it over
      } else if (data_line && !below) {
        if (join_ && record_.m_nLength != kRecordSlot) {
          return Problem{line, "a record of a joined write block is not 16 bytes long"};
        }
        if (block_records == 0) {
          block_base = full;
          block_line = line;
          if (full % unit_ != 0) {
            return Problem{line, Format("data at 0x%06X is not at a write block's start",
                                        static_cast<unsigned>(full))};
          }
        } else if (full != block_base + block_count) {
          return Problem{line, "the records of a write block are not contiguous"};
        }
        block_count += record_.m_nLength;
        ++block_records;
        if (!join_ || block_records == header_.m_nWriteBlock / kRecordSlot) {
          if (block_count == 0 || block_count % unit_ != 0) {
            return Problem{block_line, "the data does not fill whole write blocks"};
          }
          block_count = 0;
          block_records = 0;
        }
      } else if (block_records != 0) {
        return Problem{block_line, "the data does not fill whole write blocks"};
      }
      if (type == kHexEnd) return std::nullopt;
    }
  }

 private:
  PackageFile& file_;
  const PackageHeader& header_;
  HexRecord record_;
  int lines_ = 0;
  std::size_t unit_ = 0;
  bool join_ = false;
};

}  // namespace

bool COrvoFirmwareUpdaterDlg::PreflightPackage() {
  auto file = PackageFile::Open(m_platform.WorkingDirectory() / kPackageFileName);
  if (!file) {
    AppendLog(msg::kCannotOpenDataFile);
    return false;
  }
  PackageHeader header;
  ReadPackageHeader(*file, header);
  // An end below the offset (a header line that did not match leaves the
  // field as it was) would program and verify nothing and report success.
  if (header.m_nEndAddress < header.m_nOffset) {
    AppendLog(Format(msg::kPackageRefused, 2, "the end address lies below the offset"));
    return false;
  }
  PackageWalker walker(*file, header);
  if (auto problem = walker.Run()) {
    AppendLog(Format(msg::kPackageRefused, problem->line, problem->text.c_str()));
    return false;
  }
  return true;
}

}  // namespace orvo
