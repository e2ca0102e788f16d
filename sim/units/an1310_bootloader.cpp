#include "sim/units/an1310_bootloader.h"

#include <algorithm>

namespace orvo::sim {
namespace {

enum : std::uint8_t {
  kInfo = 0x00,
  kReadFlash = 0x01,
  kEraseFlash = 0x03,
  kWriteFlash = 0x04,
  kRunApplication = 0x08,
};

constexpr std::uint8_t kFamilyPic18 = 0x02;
// The longest read answered in one reply.
constexpr std::uint32_t kMaxRead = 1024;

std::uint32_t Address(std::span<const std::uint8_t> payload) {
  return payload[1] | (payload[2] << 8) | (payload[3] << 16);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> An1310Bootloader::CheckedPayload(
    std::span<const std::uint8_t> body) const {
  if (body.size() < 3) return std::nullopt;
  const auto payload = body.first(body.size() - 2);
  const std::uint16_t crc = UnitCrc16(payload);
  if (body[body.size() - 2] != (crc & 0xFF) || body[body.size() - 1] != (crc >> 8)) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

UnitCommand An1310Bootloader::Classify(std::span<const std::uint8_t> payload) const {
  switch (payload[0]) {
    case kInfo:
      return UnitCommand::kBootVersion;
    case kReadFlash:
      return UnitCommand::kBootRead;
    case kEraseFlash:
      return UnitCommand::kBootErase;
    case kWriteFlash:
      return UnitCommand::kBootWrite;
    case kRunApplication:
      return UnitCommand::kBootRestart;
    default:
      return UnitCommand::kBootOther;
  }
}

BootAnswer An1310Bootloader::Execute(std::span<const std::uint8_t> payload, bool memory_fails) {
  BootAnswer result;
  const std::uint8_t command = payload[0];
  switch (command) {
    case kInfo: {
      // Boot block size, version (read back by the updater as major, minor),
      // family, command mask, boot block start.
      const std::uint32_t start = config_.boot_start;
      result.payload = {static_cast<std::uint8_t>(config_.boot_size),
                        static_cast<std::uint8_t>(config_.boot_size >> 8),
                        static_cast<std::uint8_t>(config_.version_major),
                        static_cast<std::uint8_t>(config_.version_minor),
                        kFamilyPic18,
                        0x00,
                        static_cast<std::uint8_t>(start),
                        static_cast<std::uint8_t>(start >> 8),
                        static_cast<std::uint8_t>(start >> 16),
                        0x00};
      result.answer = true;
      break;
    }
    case kReadFlash: {
      if (payload.size() < 7) break;
      const std::uint32_t address = Address(payload);
      const std::uint32_t count = std::min<std::uint32_t>(payload[5] | (payload[6] << 8), kMaxRead);
      for (std::uint32_t i = 0; i < count; ++i) {
        result.payload.push_back(ReadUnitMemory(config_, flash_, address + i));
      }
      result.answer = true;
      break;
    }
    case kEraseFlash: {
      // Erases `pages` blocks downward, starting with the block that holds
      // the address.
      if (payload.size() < 6) break;
      const std::uint32_t block = config_.erase_block ? config_.erase_block : 1;
      const std::uint32_t top = Address(payload) / block * block;
      const std::uint32_t pages = payload[5];
      for (std::uint32_t i = 0; i < pages && i * block <= top; ++i) {
        if (!memory_fails) flash_.Erase(top - i * block, block);
      }
      result.work = config_.erase_time * pages;
      result.payload = {command};
      result.answer = true;
      break;
    }
    case kWriteFlash: {
      if (payload.size() < 6) break;
      const std::uint32_t length = payload[5] * config_.write_block;
      const auto data = payload.subspan(6);
      if (!memory_fails)
        flash_.Program(Address(payload), data.first(std::min<std::size_t>(length, data.size())));
      result.work = config_.write_time * payload[5];
      result.payload = {command};
      result.answer = true;
      break;
    }
    case kRunApplication:
      result.start_application = true;
      result.answer = config_.answer_run_application;
      result.payload = {command};
      break;
    default:
      break;
  }
  return result;
}

std::vector<std::uint8_t> An1310Bootloader::EncodeReply(std::span<const std::uint8_t> payload,
                                                        bool corrupt) const {
  std::uint16_t crc = UnitCrc16(payload);
  if (corrupt) crc ^= 0x00FF;
  const std::uint8_t check[] = {static_cast<std::uint8_t>(crc),
                                static_cast<std::uint8_t>(crc >> 8)};
  return EncodeUnitFrame(1, payload, check);
}

}  // namespace orvo::sim
