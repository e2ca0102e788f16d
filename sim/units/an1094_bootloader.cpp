#include "sim/units/an1094_bootloader.h"

namespace orvo::sim {
namespace {

enum : std::uint8_t {
  kReadRow = 0x02,
  kWriteRow = 0x03,
  kWriteConfig = 0x07,
  kReset = 0x08,
  kReadId = 0x09,
  kConfigRecord = 0xFF,  // our own tag: one configuration record
};
constexpr std::uint8_t kAck = 0x01;
constexpr std::uint8_t kNak = 0x00;
constexpr std::uint32_t kRowWords = 64;
constexpr std::size_t kAddressBytes = 3;
constexpr std::size_t kRecordBytes = 3;
constexpr std::size_t kIdReplyBytes = 8;

std::uint32_t RowOf(const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
  return word / kRowWords;
}

}  // namespace

An1094Bootloader::An1094Bootloader(const UnitConfig& config, UnitFlash& flash)
    : config_values_(config), flash_(flash) {
  flash_.Load(0, kAn1094ResetJump);
  // The bootloader's own code: anything but erased memory.
  const std::vector<std::uint8_t> code(kAn1094BootRows * kAn1094RowSize, 0x00);
  flash_.Load(kAn1094BootFirstRow * kAn1094RowSize, code);
}

std::optional<An1094Bootloader::Request> An1094Bootloader::Take(std::uint8_t byte) {
  if (pending_) {
    pending_->bytes.push_back(byte);
    if (--expected_ != 0) return std::nullopt;
    Request done = std::move(*pending_);
    pending_.reset();
    if (done.command == kWriteConfig || done.command == kConfigRecord) {
      done.command = kConfigRecord;
      if (--config_left_ != 0) {
        pending_ = Request{kConfigRecord, {}};
        expected_ = kRecordBytes;
      }
    }
    return done;
  }
  switch (byte) {
    case kReadId:
    case kReset:
      return Request{byte, {}};
    case kReadRow:
      expected_ = kAddressBytes;
      break;
    case kWriteRow:
      expected_ = kAddressBytes + kAn1094RowSize;
      break;
    case kWriteConfig:
      expected_ = kRecordBytes;
      config_left_ = kAn1094ConfigCount;
      break;
    default:
      return std::nullopt;  // not a command: ignored
  }
  pending_ = Request{byte, {}};
  return std::nullopt;
}

UnitCommand An1094Bootloader::Classify(const Request& request) {
  switch (request.command) {
    case kReadId:
      return UnitCommand::kBootVersion;
    case kReadRow:
      return UnitCommand::kBootRead;
    case kWriteRow:
      return UnitCommand::kBootWrite;
    case kReset:
      return UnitCommand::kBootRestart;
    default:
      return UnitCommand::kBootOther;
  }
}

std::array<std::uint8_t, kAn1094RowSize> An1094Bootloader::Row(std::uint32_t row) const {
  std::array<std::uint8_t, kAn1094RowSize> bytes{};
  for (std::uint32_t i = 0; i < kAn1094RowSize; ++i) {
    bytes[i] = flash_.Read(row * kAn1094RowSize + i);
  }
  return bytes;
}

BootAnswer An1094Bootloader::Execute(const Request& request, bool memory_fails) {
  BootAnswer answer;
  switch (request.command) {
    case kReadId: {
      answer.answer = true;
      answer.payload.assign(kIdReplyBytes, 0x00);
      answer.payload[0] = static_cast<std::uint8_t>(config_values_.device_id & 0xFF);
      answer.payload[1] = static_cast<std::uint8_t>(config_values_.device_id >> 8);
      answer.payload[2] = config_values_.revision;
      break;
    }
    case kReadRow: {
      answer.answer = true;
      const auto row = Row(RowOf(request.bytes));
      for (std::size_t i = 0; i < row.size(); i += 3) {
        answer.payload.insert(answer.payload.end(), {row[i + 2], row[i + 1], row[i]});
      }
      break;
    }
    case kWriteRow: {
      answer.answer = true;
      const std::uint32_t row = RowOf(request.bytes);
      const std::uint32_t start = row * kAn1094RowSize;
      if (row >= kAn1094Rows || flash_.IsProtected(start)) {
        if (row < kAn1094Rows) ++boot_row_writes_;
        answer.payload = {kNak};
        break;
      }
      if (!memory_fails) {
        flash_.Erase(start, kAn1094RowSize);
        flash_.Program(start, std::span(request.bytes).subspan(kAddressBytes));
      }
      answer.work = config_values_.write_time;
      answer.payload = {kAck};
      break;
    }
    case kConfigRecord:
      answer.answer = true;
      config_.push_back({request.bytes[0], request.bytes[1], request.bytes[2]});
      answer.payload = {kAck};
      break;
    case kReset:
      answer.start_application = true;
      break;
    default:
      break;
  }
  return answer;
}

}  // namespace orvo::sim
