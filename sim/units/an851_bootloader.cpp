#include "sim/units/an851_bootloader.h"

#include <algorithm>

namespace orvo::sim {
namespace {

enum : std::uint8_t {
  kReadVersion = 0x00,
  kAn851ReadFlash = 0x01,
  kAn851WriteFlash = 0x02,
  kAn851EraseFlash = 0x03,
  kReadEeprom = 0x04,
  kWriteEeprom = 0x05,
};

constexpr std::uint32_t kRowSize = 64;
// Requests carry the command, a count and a 24-bit address.
constexpr std::size_t kHeaderSize = 5;

std::uint32_t An851Address(std::span<const std::uint8_t> payload) {
  return payload[2] | (payload[3] << 8) | (payload[4] << 16);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> An851Bootloader::CheckedPayload(
    std::span<const std::uint8_t> body) const {
  if (body.size() < 2) return std::nullopt;
  const auto payload = body.first(body.size() - 1);
  if (UnitChecksum(payload) != body.back()) return std::nullopt;
  return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

UnitCommand An851Bootloader::Classify(std::span<const std::uint8_t> payload) const {
  switch (payload[0]) {
    case kReadVersion:
      return UnitCommand::kBootVersion;
    case kAn851ReadFlash:
      return UnitCommand::kBootRead;
    case kAn851WriteFlash:
      return UnitCommand::kBootWrite;
    case kAn851EraseFlash:
      return UnitCommand::kBootErase;
    case kWriteEeprom:
      return UnitCommand::kBootRestart;
    default:
      return UnitCommand::kBootOther;
  }
}

BootAnswer An851Bootloader::Execute(std::span<const std::uint8_t> payload, bool memory_fails) {
  BootAnswer result;
  const std::uint8_t command = payload[0];
  if (command == kReadVersion) {
    result.payload = {command, 0x02, static_cast<std::uint8_t>(config_.version_minor),
                      static_cast<std::uint8_t>(config_.version_major)};
    result.answer = true;
    return result;
  }
  if (payload.size() < kHeaderSize) return result;
  const std::uint8_t count = payload[1];
  const std::uint32_t address = An851Address(payload);
  const auto data = payload.subspan(kHeaderSize);
  switch (command) {
    case kAn851ReadFlash:
      result.payload.assign(payload.begin(), payload.begin() + kHeaderSize);
      for (std::uint32_t i = 0; i < count; ++i) {
        result.payload.push_back(ReadUnitMemory(config_, flash_, address + i));
      }
      break;
    case kAn851WriteFlash: {
      const std::size_t length = std::size_t{count} * config_.an851_write_unit;
      if (!memory_fails) flash_.Program(address, data.first(std::min(length, data.size())));
      result.work = config_.write_time * count;
      result.payload = {command};
      break;
    }
    case kAn851EraseFlash: {
      const std::uint32_t first = address / kRowSize * kRowSize;
      if (!memory_fails) flash_.Erase(first, count * kRowSize);
      result.work = config_.erase_time * count;
      result.payload = {command};
      break;
    }
    case kReadEeprom:
      result.payload.assign(payload.begin(), payload.begin() + kHeaderSize);
      for (std::uint32_t i = 0; i < count; ++i) {
        result.payload.push_back(eeprom_[(address + i) & 0xFF]);
      }
      break;
    case kWriteEeprom:
      for (std::size_t i = 0; i < count && i < data.size(); ++i) {
        eeprom_[(address + i) & 0xFF] = data[i];
      }
      result.payload = {command};
      break;
    default:
      return result;
  }
  result.answer = true;
  return result;
}

std::vector<std::uint8_t> An851Bootloader::EncodeReply(std::span<const std::uint8_t> payload,
                                                       bool corrupt) const {
  std::uint8_t check = UnitChecksum(payload);
  if (corrupt) check = static_cast<std::uint8_t>(check ^ 0xFF);
  return EncodeUnitFrame(2, payload, std::span(&check, 1));
}

}  // namespace orvo::sim
