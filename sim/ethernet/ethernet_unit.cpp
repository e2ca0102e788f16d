#include "sim/ethernet/ethernet_unit.h"

#include <algorithm>

namespace orvo::sim {
namespace {

constexpr std::size_t kCommandLineLimit = 256;

void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
  }
}

std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

EthernetUnit::EthernetUnit(EthernetUnitConfig config) : config_(std::move(config)) {
  if (config_.in_bootloader) bootloader_from_ = Duration::zero();
}

bool EthernetUnit::InBootloader(Duration now) const {
  return bootloader_from_ && now >= *bootloader_from_;
}

std::optional<EthernetReply> EthernetUnit::OnDiscovery(std::span<const std::uint8_t> request) {
  static constexpr std::string_view kQuestion = "Discovery: Who is out there?";
  if (!config_.answers_discovery || request.size() < kQuestion.size() ||
      !std::equal(kQuestion.begin(), kQuestion.end(), request.begin())) {
    return std::nullopt;
  }
  // The announce layout: head, a blank, name, CR LF, MAC text, CR LF.
  EthernetReply reply;
  PutText(reply.bytes, config_.head, 5);
  reply.bytes.push_back(' ');
  PutText(reply.bytes, config_.name, 4);
  reply.bytes.push_back('\r');
  reply.bytes.push_back('\n');
  PutText(reply.bytes, config_.mac, 17);
  reply.bytes.push_back('\r');
  reply.bytes.push_back('\n');
  reply.delay = config_.reply_delay;
  work_ += config_.reply_delay;
  return reply;
}

std::vector<std::uint8_t> EthernetUnit::OnCommandBytes(std::span<const std::uint8_t> bytes,
                                                       Duration now) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (byte == '\n') {
      std::string line = pending_line_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_line_.clear();
      lines_.push_back(line);
      out += HandleLine(line, now);
    } else if (pending_line_.size() < kCommandLineLimit) {
      pending_line_.push_back(static_cast<char>(byte));
    }
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string EthernetUnit::HandleLine(const std::string& line, Duration now) {
  if (InBootloader(now)) return {};  // the application no longer runs
  if (line == config_.enable_command) {
    ++enable_attempts_;
    return enable_attempts_ <= config_.rejected_passwords ? "pw=0\r\n" : "pw=1\r\n";
  }
  // A line that starts as the enable command does up to its '=' is a
  // password attempt with a wrong password.
  const std::size_t equals = config_.enable_command.find('=');
  if (equals != std::string::npos &&
      line.starts_with(std::string_view(config_.enable_command).substr(0, equals + 1))) {
    ++enable_attempts_;
    return "pw=0\r\n";
  }
  if (line == config_.reboot_command && enable_attempts_ > config_.rejected_passwords) {
    bootloader_from_ = now + config_.bootloader_start;
    work_ += config_.bootloader_start;
  }
  return {};
}

EthernetReply EthernetUnit::Reply(std::uint16_t unit_id, std::uint16_t seq, std::uint8_t type,
                                  std::uint16_t status, Duration delay) const {
  EthernetReply reply;
  reply.delay = delay;
  auto& b = reply.bytes;
  b = {0x5A, 0xA5, 0, 0};
  b.push_back(static_cast<std::uint8_t>(seq >> 8));
  b.push_back(static_cast<std::uint8_t>(seq));
  b.push_back(type);
  b.insert(b.end(), {0, 0, 0});
  b.push_back(static_cast<std::uint8_t>(unit_id >> 8));
  b.push_back(static_cast<std::uint8_t>(unit_id));
  b.insert(b.end(), config_.ip.begin(), config_.ip.end());
  b.push_back(static_cast<std::uint8_t>(status >> 8));
  b.push_back(static_cast<std::uint8_t>(status));
  b.push_back(static_cast<std::uint8_t>(data_messages_));
  b.push_back(0);
  return reply;
}

std::vector<EthernetReply> EthernetUnit::OnUnitMessage(std::span<const std::uint8_t> message,
                                                       Duration now) {
  std::vector<EthernetReply> replies;
  if (!InBootloader(now) || message.size() < 7 || message[0] != 0x5A || message[1] != 0xA5) {
    return replies;
  }
  const std::uint16_t unit = Be16(message, 2);
  const std::uint16_t seq = Be16(message, 4);
  const std::uint8_t type = message[6];
  const Duration delay = config_.reply_delay;
  if (type == 0) {
    replies.push_back(Reply(config_.unit_id, seq, type, 0, delay));
    if (config_.second_unit) {
      replies.push_back(Reply(static_cast<std::uint16_t>(config_.unit_id + 1), seq, type, 0,
                              delay + std::chrono::milliseconds(1)));
    }
    return replies;
  }
  if (unit != config_.unit_id) return replies;
  switch (type) {
    case 3:
      captured_ = true;
      replies.push_back(Reply(unit, seq, type, 0, delay));
      break;
    case 7:
      if (!captured_) break;
      memory_.clear();
      busy_until_ = std::max(now, busy_until_) + config_.erase_time;
      answer_at_ = busy_until_;
      work_ += config_.erase_time;
      if (!config_.silent_erase) {
        replies.push_back(Reply(unit, seq, type, 0, busy_until_ - now));
      }
      break;
    case 4: {
      if (!captured_) break;
      // A message that comes in while the bootloader erases or writes is
      // handled once it is done.
      const Duration start = std::max(now, busy_until_);
      // A data message the network delivered twice is answered again but
      // written once.
      if (last_data_seq_ == seq) {
        replies.push_back(Reply(unit, seq, type, last_data_status_, start - now + delay));
        break;
      }
      if (now < answer_at_) ++data_ahead_;
      last_data_seq_ = seq;
      ++data_messages_;
      data_sizes_.push_back(message.size() - 7);
      data_times_.push_back(now);
      busy_until_ = start + config_.write_time;
      answer_at_ = busy_until_ + delay;
      work_ += config_.write_time;
      if (data_messages_ == config_.silent_data_message) break;
      std::uint16_t status = 0;
      if (data_messages_ == config_.error_data_message) {
        status = config_.error_status;
      } else {
        memory_.insert(memory_.end(), message.begin() + 7, message.end());
      }
      last_data_status_ = status;
      replies.push_back(Reply(unit, seq, type, status, busy_until_ - now + delay));
      break;
    }
    case 9:
      if (!captured_) break;
      reset_ = true;
      if (!config_.silent_reset) replies.push_back(Reply(unit, seq, type, 0, delay));
      break;
    default:
      break;
  }
  // The erase answer leaves when the erase is done, without a further delay.
  if (type != 7) work_ += config_.reply_delay * static_cast<int>(replies.size());
  return replies;
}

}  // namespace orvo::sim
