#include "serial_engine/app_command.h"

namespace orvo {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The shortest text that holds ":", an address and a checksum.
constexpr std::size_t kShortestReaddressable = 5;

}  // namespace

std::array<char, 2> AppChecksum(std::string_view chars) {
  std::uint8_t sum = 0;
  for (char c : chars) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  const auto check = static_cast<std::uint8_t>(-sum);
  return {kHexDigits[check >> 4], kHexDigits[check & 0x0F]};
}

std::string PatchedAppCommand(std::string_view text, PatchMode mode, AppAddress address) {
  std::string out;
  if (mode == PatchMode::kReaddress) {
    out.assign(text);
    if (out.size() < kShortestReaddressable) return out;
    out[1] = address[0];
    out[2] = address[1];
    const std::size_t end = out.size() - 2;
    const auto check = AppChecksum(std::string_view(out).substr(1, end - 1));
    out[end] = check[0];
    out[end + 1] = check[1];
    return out;
  }
  out.reserve(text.size() + 5);
  out.push_back(':');
  out.push_back(address[0]);
  out.push_back(address[1]);
  out.append(text);
  const auto check = AppChecksum(std::string_view(out).substr(1));
  out.push_back(check[0]);
  out.push_back(check[1]);
  return out;
}

bool IsReplyAccepted(bool exchanged, std::span<const std::uint8_t> reply,
                     const FixedText<20>& error_reply) {
  if (!exchanged || reply.empty()) return false;
  const auto refusal = static_cast<std::uint8_t>(error_reply[0]);
  if (reply.size() >= 8) return reply[7] != refusal;
  if (reply.size() <= 5) return reply[0] != refusal;
  return false;
}

}  // namespace orvo
