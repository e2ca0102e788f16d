#include "package/write_rules.h"

#include "package/path_table.h"

namespace orvo {

bool IsPpUnit(const PackageHeader& header) {
  return header.m_szRebootCmd.starts_with("pp");
}

std::size_t WriteUnit(const PackageHeader& header) {
  const BlockRule& unit = PathFor(header.m_nProtocol).write_unit;
  switch (unit.from) {
    case BlockFrom::kDeviceEntry:
      return header.m_nWriteBlock;
    case BlockFrom::kFixed:
      return IsPpUnit(header) ? kPpWriteUnit : unit.bytes;
    case BlockFrom::kNone:
      break;
  }
  return 0;
}

bool JoinsRecords(const PackageHeader& header) {
  return PathFor(header.m_nProtocol).blocks_in_header && header.m_nWriteBlock > kRecordSlot;
}

std::uint32_t EraseBlock(const PackageHeader& header) {
  const BlockRule& erase = PathFor(header.m_nProtocol).erase_block;
  switch (erase.from) {
    case BlockFrom::kDeviceEntry:
      return header.m_nEraseBlock;
    case BlockFrom::kFixed:
      return erase.bytes;
    case BlockFrom::kNone:
      break;
  }
  return 0;
}

}  // namespace orvo
