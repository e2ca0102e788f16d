// Checksums of the display image, table-driven, one byte at a time.
#include "display/display_crc.h"

#include <array>

#include "app/orvo_firmware_updater_dlg.h"
#include "display/display_commands.h"

namespace orvo {
namespace {

constexpr std::array<std::uint16_t, 256> ReflectedTable(std::uint16_t polynomial) {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t value = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1u) ? static_cast<std::uint16_t>((value >> 1) ^ polynomial)
                           : static_cast<std::uint16_t>(value >> 1);
    }
    table[i] = value;
  }
  return table;
}

constexpr auto kMcrf4xxTable = ReflectedTable(0x8408);
constexpr auto kModbusTable = ReflectedTable(0xA001);

std::uint16_t Reflected(const std::array<std::uint16_t, 256>& table, std::uint16_t crc,
                        std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ byte) & 0xFFu]);
  }
  return crc;
}

}  // namespace

std::uint16_t Crc16Mcrf4xx(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  return Reflected(kMcrf4xxTable, crc, bytes);
}

std::uint16_t Crc16Modbus(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  return Reflected(kModbusTable, crc, bytes);
}

std::uint16_t SlcdChecksum(std::uint16_t crc, std::span<const std::uint8_t> bytes,
                           std::int32_t model) {
  return model == slcd::kModelSlcd ? Crc16Mcrf4xx(crc, bytes) : Crc16Modbus(crc, bytes);
}

std::uint16_t DisplayCrc(std::uint16_t crc, std::span<const std::uint8_t> bytes,
                         std::int32_t model) {
  return SlcdChecksum(crc, bytes, model);
}

}  // namespace orvo
