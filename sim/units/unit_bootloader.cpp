#include "sim/units/unit_bootloader.h"

namespace orvo::sim {
namespace {

constexpr std::uint32_t kDevId1Address = 0x3FFFFE;
constexpr std::uint32_t kDevId2Address = 0x3FFFFF;
constexpr std::uint8_t kStx = 0x0F;
constexpr std::uint8_t kEtx = 0x04;
constexpr std::uint8_t kDle = 0x05;

void PushEscaped(std::vector<std::uint8_t>& frame, std::uint8_t byte) {
  if (byte == kStx || byte == kEtx || byte == kDle) frame.push_back(kDle);
  frame.push_back(byte);
}

}  // namespace

std::uint8_t ReadUnitMemory(const UnitConfig& config, const UnitFlash& flash,
                            std::uint32_t address) {
  if (address == kDevId1Address) {
    return static_cast<std::uint8_t>(((config.device_id & 0x07) << 5) | (config.revision & 0x1F));
  }
  if (address == kDevId2Address) return static_cast<std::uint8_t>(config.device_id >> 3);
  return flash.Read(address);
}

std::vector<std::uint8_t> EncodeUnitFrame(int start_bytes, std::span<const std::uint8_t> payload,
                                          std::span<const std::uint8_t> check) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(start_bytes), kStx);
  for (std::uint8_t byte : payload) PushEscaped(frame, byte);
  for (std::uint8_t byte : check) PushEscaped(frame, byte);
  frame.push_back(kEtx);
  return frame;
}

std::uint16_t UnitCrc16(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= static_cast<unsigned>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
    crc &= 0xFFFFu;
  }
  return static_cast<std::uint16_t>(crc);
}

std::uint8_t UnitChecksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

}  // namespace orvo::sim
