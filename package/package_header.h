#pragma once

#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "package/package_file.h"

namespace orvo {

// The ten header values of the package and what is derived from them.
struct PackageHeader {
  std::uint32_t m_nOffset = 0;
  std::uint32_t m_nEndAddress = 0;
  std::uint16_t m_nDeviceId = 0;
  FixedText<20> m_szProcessor;
  FixedText<20> m_szRebootCmd;
  FixedText<20> m_szConnectCmd;
  FixedText<20> m_szErrorReply;
  FixedText<20> m_szEnableCmd;
  std::uint32_t m_nCommandEndCode = 0;
  std::uint16_t m_nProtocol = 0;
  std::uint32_t m_nWriteBlock = 0;
  std::uint32_t m_nEraseBlock = 0;
  std::uint8_t m_nEndCodeLen = 1;
  // Set once the device table or the protocol gave the two block sizes.
  bool m_bBlockSizesSet = false;
};

// Buffer sizes and label lengths of the ten header lines.
inline constexpr std::size_t kHeaderNumberLine = 500;
inline constexpr std::size_t kHeaderTextLine = 100;

struct BlockSizes {
  std::uint16_t device_id;
  std::uint32_t write_block;
  std::uint32_t erase_block;
};

// Microcontrollers the AN1310 path knows, first match wins.
inline constexpr BlockSizes kDeviceTable[] = {
    {674, 64, 64}, {529, 64, 1024}, {251, 64, 1024}, {48, 8, 64},
    {161, 64, 64}, {88, 8, 64},     {633, 16, 64},
};

inline constexpr std::string_view kUnsupportedMicrocontroller =
    " Program not support this Microcontroller, please colse the program. ";

struct HeaderReadResult {
  // The protocol's path takes its block sizes from the device table and the
  // device id is not in it: the caller shows the "Error" box; the block sizes
  // keep their earlier values.
  bool unsupported_device = false;
};

// Reads the next ten lines into `header`. A line that does not match its
// pattern leaves its field as it was; there is no failure result.
HeaderReadResult ReadPackageHeader(PackageFile& file, PackageHeader& header);

// Scanners with the semantics of the header's scan patterns: the literal must
// match exactly, then leading white space, an optional sign and (for hex) an
// optional 0x are taken before the digits. False when no digit follows.
bool ScanHexAfter(std::string_view text, std::string_view literal, std::uint32_t& value);
bool ScanDecAfter(std::string_view text, std::string_view literal, std::int32_t& value);

}  // namespace orvo
