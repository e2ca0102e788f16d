#include "sim/units/hid_bootloader.h"

#include <algorithm>

#include "hid/hid_reports.h"

namespace orvo::sim {

namespace {

constexpr std::size_t kRegionStart = 4;
constexpr std::size_t kRegionBytes = 9;
constexpr std::uint8_t kRegionEnd = 0xFF;

void PutLe32(HidReport& report, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) report[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

HidBootloaderModel::HidBootloaderModel(HidBootloaderConfig config)
    : config_(std::move(config)), flash_(config_.flash_size) {
  // The old firmware: anything but the erased value.
  for (std::size_t i = 0; i < flash_.size(); ++i) {
    flash_[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
    if (flash_[i] == 0xFF) flash_[i] = 0x00;
  }
}

bool HidBootloaderModel::InProgramMemory(std::uint32_t address) const {
  if (config_.regions.empty() || address >= flash_.size()) return false;
  const HidRegion& region = config_.regions.front();
  return address >= region.address && address - region.address < region.size;
}

void HidBootloaderModel::Receive(const HidReport& report, Duration now,
                                 std::vector<HidReply>& out) {
  received_.push_back(report);
  const Duration start = std::max(now, busy_until_);
  accepts_from_ = std::max(start, now + config_.frame_time);
  const Duration delay = std::max(start - now + config_.reply_delay, config_.frame_time);
  HidReport reply{};
  reply[kHidCommandByte] = report[kHidCommandByte];
  switch (report[kHidCommandByte]) {
    case kHidQuery: {
      if (config_.silent_query) return;
      reply[2] = config_.bytes_per_packet;
      reply[kHidFamilyByte] = config_.family;
      std::size_t at = kRegionStart;
      for (const HidRegion& region : config_.regions) {
        if (at + kRegionBytes >= reply.size()) break;
        reply[at] = region.type;
        PutLe32(reply, at + 1, region.address);
        PutLe32(reply, at + 5, region.size);
        at += kRegionBytes;
      }
      if (at < reply.size()) reply[at] = kRegionEnd;
      out.push_back({delay, reply});
      if (query_replies_++ == config_.repeated_query_reply) out.push_back({delay, reply});
      Answered(out.size());
      return;
    }
    case kHidErase:
      Erase(report[kHidEraseCountByte]);
      busy_until_ = start + config_.erase_time * report[kHidEraseCountByte];
      work_ += busy_until_ - start;
      return;
    case kHidProgram: {
      Program(report);
      // Each write block the buffer filled is written now.
      const std::uint32_t block = std::max<std::uint32_t>(config_.write_block, 1);
      unwritten_ +=
          std::min<std::uint32_t>(report[kHidSizeByte], static_cast<std::uint32_t>(kHidChunk));
      busy_until_ = start + config_.write_time * (unwritten_ / block);
      work_ += busy_until_ - start;
      unwritten_ %= block;
      return;
    }
    case kHidProgramComplete:
      Flush();
      busy_until_ = start + (unwritten_ > 0 ? config_.write_time : Duration::zero());
      work_ += busy_until_ - start;
      unwritten_ = 0;
      return;
    case kHidGetData: {
      if (config_.silent_get_data) return;
      const std::uint32_t address = HidReportAddress(report);
      const std::size_t n = std::min<std::size_t>(report[kHidSizeByte], kHidChunk);
      for (std::size_t i = 0; i < 4; ++i) reply[kHidAddressByte + i] = report[kHidAddressByte + i];
      reply[kHidSizeByte] = static_cast<std::uint8_t>(n);
      const std::size_t first = HidDataStart(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        reply[first + i] = a < flash_.size() ? flash_[a] : 0xFF;
      }
      if (get_data_replies_++ == config_.corrupt_get_data_reply) reply[kHidReportSize - 1] ^= 0x01;
      out.push_back({delay, reply});
      Answered(1);
      return;
    }
    case kHidReset:
      ++resets_;
      unplug_ = true;
      return;
    default:
      return;  // unknown commands are ignored
  }
}

void HidBootloaderModel::Answered(std::size_t replies) {
  replies_sent_ += static_cast<int>(replies);
  work_ += config_.reply_delay * static_cast<int>(replies);
}

bool HidBootloaderModel::TakeUnplugRequest() {
  const bool unplug = unplug_;
  unplug_ = false;
  return unplug;
}

void HidBootloaderModel::Erase(std::uint8_t blocks) {
  for (std::uint32_t block = 0; block < blocks; ++block) {
    const std::uint32_t from = block * config_.erase_block;
    for (std::uint32_t a = from; a < from + config_.erase_block; ++a) {
      if (InProgramMemory(a)) flash_[a] = 0xFF;
    }
  }
  erased_blocks_ += blocks;
}

void HidBootloaderModel::Program(const HidReport& report) {
  const std::uint32_t address = HidReportAddress(report);
  const std::size_t n = std::min<std::size_t>(report[kHidSizeByte], kHidChunk);
  // The write buffer takes contiguous data only; a packet that does not
  // follow it is dropped, as the firmware drops it.
  if (!pending_.empty() && address != pending_address_ + pending_.size()) {
    ++dropped_;
  } else {
    if (pending_.empty()) pending_address_ = address;
    const std::size_t first = HidDataStart(n);
    pending_.insert(pending_.end(), report.begin() + static_cast<std::ptrdiff_t>(first),
                    report.end());
  }
  if (++program_reports_ == config_.unplug_after_program_reports) unplug_ = true;
}

void HidBootloaderModel::Flush() {
  if (config_.fail_writes) pending_.clear();
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const std::uint32_t a = pending_address_ + static_cast<std::uint32_t>(i);
    if (InProgramMemory(a)) {
      flash_[a] &= pending_[i];  // flash bits only clear
    } else if (!config_.regions.empty() && a < config_.regions.front().address) {
      ++boot_area_writes_;
    }
  }
  pending_.clear();
}

void HidBootloaderModel::LoadFlash(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && address + i < flash_.size(); ++i) {
    flash_[address + i] = bytes[i];
  }
}

std::vector<std::uint8_t> HidBootloaderModel::FlashRange(std::uint32_t from,
                                                         std::uint32_t to) const {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t a = from; a < to; ++a) bytes.push_back(a < flash_.size() ? flash_[a] : 0xFF);
  return bytes;
}

std::vector<int> HidBootloaderModel::ProgramSizes() const {
  std::vector<int> sizes;
  for (const HidReport& report : received_) {
    if (report[kHidCommandByte] == kHidProgram) sizes.push_back(report[kHidSizeByte]);
  }
  return sizes;
}

}  // namespace orvo::sim
