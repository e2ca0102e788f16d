#include "package/package_header.h"

#include <cctype>
#include <string>

#include "package/path_table.h"

namespace orvo {

namespace {

// Skips what a numeric scan conversion skips before its digits.
std::size_t SkipNumberLead(std::string_view text, std::size_t i, bool& negative) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return i;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ScanNumberLine(PackageFile& file, std::string_view literal, std::uint32_t& field, bool hex) {
  std::string text;
  if (!ReadPackageLine(file, kHeaderNumberLine, text)) return;
  if (hex) {
    std::uint32_t value = 0;
    if (ScanHexAfter(text, literal, value)) field = value;
  } else {
    std::int32_t value = 0;
    if (ScanDecAfter(text, literal, value)) field = static_cast<std::uint32_t>(value);
  }
}

void CopyTextLine(PackageFile& file, std::size_t label_length, FixedText<20>& field) {
  std::string text;
  if (!ReadPackageLine(file, kHeaderTextLine, text)) return;
  field.assign(text.size() > label_length ? std::string_view(text).substr(label_length) : "");
}

}  // namespace

bool ScanHexAfter(std::string_view text, std::string_view literal, std::uint32_t& value) {
  if (!text.starts_with(literal)) return false;
  bool negative = false;
  std::size_t i = SkipNumberLead(text, literal.size(), negative);
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && HexValue(text[i + 2]) >= 0) {
    i += 2;
  }
  std::uint32_t result = 0;
  std::size_t digits = 0;
  for (; i < text.size() && HexValue(text[i]) >= 0; ++i, ++digits) {
    result = result * 16u + static_cast<std::uint32_t>(HexValue(text[i]));
  }
  if (digits == 0) return false;
  value = negative ? 0u - result : result;
  return true;
}

bool ScanDecAfter(std::string_view text, std::string_view literal, std::int32_t& value) {
  if (!text.starts_with(literal)) return false;
  bool negative = false;
  std::size_t i = SkipNumberLead(text, literal.size(), negative);
  std::uint32_t result = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    result = result * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (digits == 0) return false;
  value = static_cast<std::int32_t>(negative ? 0u - result : result);
  return true;
}

HeaderReadResult ReadPackageHeader(PackageFile& file, PackageHeader& header) {
  HeaderReadResult result;
  std::uint32_t device_id = header.m_nDeviceId;
  std::uint32_t protocol = header.m_nProtocol;
  ScanNumberLine(file, "Offset:", header.m_nOffset, true);
  ScanNumberLine(file, "End Address:", header.m_nEndAddress, true);
  ScanNumberLine(file, "DeviceID:", device_id, false);
  header.m_nDeviceId = static_cast<std::uint16_t>(device_id);
  CopyTextLine(file, 11, header.m_szProcessor);
  CopyTextLine(file, 12, header.m_szRebootCmd);
  CopyTextLine(file, 13, header.m_szConnectCmd);
  CopyTextLine(file, 16, header.m_szErrorReply);
  CopyTextLine(file, 10, header.m_szEnableCmd);
  ScanNumberLine(file, "CommandEndCode:", header.m_nCommandEndCode, true);
  ScanNumberLine(file, "BootLoader Protocol:", protocol, false);
  header.m_nProtocol = static_cast<std::uint16_t>(protocol);

  header.m_nEndCodeLen = header.m_nCommandEndCode == 0x0D0A ? 2 : 1;
  const PathRow& path = PathFor(header.m_nProtocol);
  if (path.blocks_in_header && path.write_unit.from == BlockFrom::kDeviceEntry) {
    bool found = false;
    for (const auto& row : kDeviceTable) {
      if (row.device_id == header.m_nDeviceId) {
        header.m_nWriteBlock = row.write_block;
        header.m_nEraseBlock = row.erase_block;
        found = true;
        break;
      }
    }
    header.m_bBlockSizesSet = found;
    result.unsupported_device = !found;
  } else if (path.blocks_in_header) {
    header.m_nWriteBlock = path.write_unit.bytes;
    header.m_nEraseBlock = path.erase_block.bytes;
    header.m_bBlockSizesSet = true;
  }
  return result;
}

}  // namespace orvo
