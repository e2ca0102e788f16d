#include "sim/units/unit_application.h"

namespace orvo::sim {
namespace {

constexpr std::string_view kConnectReplyAddress = "00";
constexpr std::string_view kAckPayload = "ACK=";
constexpr std::string_view kNvmDone = "Rxd";
constexpr std::string_view kNvmBusy = "Busy";
constexpr std::string_view kPasswordField = "PWD=";
constexpr std::string_view kBroadcastAddress = "00";
// ":" + address + checksum.
constexpr std::size_t kShortestLine = 5;

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Checksum(std::string_view chars) {
  unsigned sum = 0;
  for (char c : chars) sum += static_cast<unsigned char>(c);
  const unsigned check = (0x100u - (sum & 0xFFu)) & 0xFFu;
  return {kHexDigits[check >> 4], kHexDigits[check & 0x0F]};
}

std::string_view Payload(std::string_view line) {
  return line.substr(3, line.size() - 5);
}

}  // namespace

std::string UnitApplication::Line(std::string_view address, std::string_view payload) {
  std::string body = std::string(address) + std::string(payload);
  return ":" + body + Checksum(body) + "\r";
}

std::string UnitApplication::AckReply() const {
  const char mark = config_.error_reply.starts_with('Y') ? 'N' : 'Y';
  return Line(config_.address, std::string(kAckPayload) + mark);
}

std::optional<UnitCommand> UnitApplication::Classify(std::string_view line) const {
  if (line.size() < kShortestLine || line[0] != ':') return UnitCommand::kAppOther;
  const std::string_view address = line.substr(1, 2);
  const std::string_view payload = Payload(line);
  UnitCommand command = UnitCommand::kNvmLine;
  if (payload == config_.connect_payload) {
    command = UnitCommand::kConnect;
  } else if (payload == config_.reboot_payload) {
    command = UnitCommand::kReboot;
  } else if (payload == config_.enable_payload || payload.find(kPasswordField) != payload.npos) {
    command = UnitCommand::kEnable;
  }
  const bool for_us = address == config_.address ||
                      (command == UnitCommand::kConnect && address == kBroadcastAddress);
  if (!for_us) return std::nullopt;
  return command;
}

UnitApplication::Answer UnitApplication::Execute(std::string_view line, UnitCommand command,
                                                 bool refuse, bool busy) {
  Answer answer;
  answer.command = command;
  if (refuse || command == UnitCommand::kAppOther || line.size() < kShortestLine) {
    answer.reply = ErrorReply();
    return answer;
  }
  const std::string_view payload = Payload(line);
  if (config_.verify_checksum &&
      Checksum(line.substr(1, line.size() - 3)) != line.substr(line.size() - 2)) {
    answer.reply = ErrorReply();
    return answer;
  }
  if (busy) {
    answer.reply = Line(config_.address, kNvmBusy);
    return answer;
  }
  const bool allowed = enabled_ || !config_.commands_need_enable;
  switch (command) {
    case UnitCommand::kConnect:
      answer.reply = Line(kConnectReplyAddress, config_.connect_reply_tag + config_.address);
      break;
    case UnitCommand::kEnable: {
      const std::size_t field = payload.find(kPasswordField);
      const bool password_ok = field == payload.npos ||
                               payload.substr(field + kPasswordField.size()) == config_.password;
      enabled_ = password_ok;
      answer.reply = password_ok ? AckReply() : ErrorReply();
      break;
    }
    case UnitCommand::kReboot:
      answer.reply = allowed ? AckReply() : ErrorReply();
      answer.enter_bootloader = allowed;
      break;
    case UnitCommand::kNvmLine:
      if (allowed) {
        nvm_lines_.emplace_back(payload);
        answer.reply = Line(config_.address, kNvmDone);
      } else {
        answer.reply = ErrorReply();
      }
      break;
    default:
      answer.reply = ErrorReply();
      break;
  }
  return answer;
}

}  // namespace orvo::sim
