#include "bootloader/boot_frames.h"

#include <algorithm>

#include "bootloader/boot_crc_table.h"
#include "package/path_table.h"

namespace orvo {
namespace {

// Payload command bytes of the two protocols.
constexpr std::uint8_t kAn851ReadVersion = 0x00;
constexpr std::uint8_t kAn851ReadFlash = 0x01;
constexpr std::uint8_t kAn851WriteFlash = 0x02;
constexpr std::uint8_t kAn851EraseFlash = 0x03;
constexpr std::uint8_t kAn851WriteEeprom = 0x05;
constexpr std::uint8_t kAn1310Info = 0x00;
constexpr std::uint8_t kAn1310ReadFlash = 0x01;
constexpr std::uint8_t kAn1310EraseFlash = 0x03;
constexpr std::uint8_t kAn1310WriteFlash = 0x04;
constexpr std::uint8_t kAn1310RunApplication = 0x08;

// The device id sits in the two bytes at 0x3FFFFE.
constexpr std::uint32_t kDeviceIdAddress = 0x3FFFFE;
// AN1310 erases four erase blocks per request.

bool NeedsEscape(std::uint8_t byte) {
  return byte == kBootStx || byte == kBootEtx || byte == kBootDle;
}

void PushEscaped(std::vector<std::uint8_t>& frame, std::uint8_t byte) {
  if (NeedsEscape(byte)) frame.push_back(kBootDle);
  frame.push_back(byte);
}

void PushAddress(std::vector<std::uint8_t>& payload, std::uint32_t address) {
  payload.push_back(static_cast<std::uint8_t>(address));
  payload.push_back(static_cast<std::uint8_t>(address >> 8));
  payload.push_back(static_cast<std::uint8_t>(address >> 16));
}

// The first `count` payload bytes of a request frame, its escapes undone.
// The command byte is never a bare STX, so the start bytes end at the first
// byte that is not one.
BoundedBuffer<8> RequestHead(std::span<const std::uint8_t> frame, std::size_t count) {
  BoundedBuffer<8> head;
  std::size_t i = 0;
  while (i < frame.size() && frame[i] == kBootStx) ++i;
  bool escaped = false;
  for (; i < frame.size() && head.size() < count; ++i) {
    const std::uint8_t byte = frame[i];
    if (!escaped && byte == kBootDle) {
      escaped = true;
      continue;
    }
    if (!escaped && byte == kBootEtx) break;
    escaped = false;
    head.push_back(byte);
  }
  return head;
}

std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t i) {
  return i < bytes.size() ? bytes[i] : 0;
}

}  // namespace

BootProtocol BootProtocolFor(std::uint16_t protocol) {
  switch (PathFor(protocol).bootloader) {
    case Bootloader::kAn851:
      return BootProtocol::kAn851;
    case Bootloader::kAn1310:
      return BootProtocol::kAn1310;
    default:
      return BootProtocol::kNone;
  }
}

std::uint16_t BootCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kBootCrcTable[((crc >> 8) ^ byte) & 0xFF]);
  }
  return crc;
}

std::uint8_t BootChecksum(std::span<const std::uint8_t> payload) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : payload) sum = static_cast<std::uint8_t>(sum + byte);
  return static_cast<std::uint8_t>(-sum);
}

std::vector<std::uint8_t> BuildBootFrame(BootProtocol protocol,
                                         std::span<const std::uint8_t> payload, bool double_start) {
  std::vector<std::uint8_t> frame;
  if (protocol == BootProtocol::kNone) return frame;
  frame.reserve(2 * payload.size() + 8);
  frame.push_back(kBootStx);
  if (protocol == BootProtocol::kAn851 || double_start) frame.push_back(kBootStx);
  for (std::uint8_t byte : payload) PushEscaped(frame, byte);
  if (protocol == BootProtocol::kAn851) {
    PushEscaped(frame, BootChecksum(payload));
  } else {
    std::uint16_t crc = BootCrc16(payload);
    PushEscaped(frame, static_cast<std::uint8_t>(crc));
    PushEscaped(frame, static_cast<std::uint8_t>(crc >> 8));
  }
  frame.push_back(kBootEtx);
  return frame;
}

std::vector<std::uint8_t> VersionRequestFrame(BootProtocol protocol) {
  if (protocol == BootProtocol::kAn851) {
    const std::uint8_t payload[] = {kAn851ReadVersion, 0x02};
    return BuildBootFrame(protocol, payload);
  }
  const std::uint8_t payload[] = {kAn1310Info};
  return BuildBootFrame(protocol, payload, /*double_start=*/true);
}

std::vector<std::uint8_t> DeviceIdRequestFrame(BootProtocol protocol) {
  return ReadFrame(protocol, kDeviceIdAddress, 2);
}

std::vector<std::uint8_t> RestartFrame(BootProtocol protocol) {
  if (protocol == BootProtocol::kAn851) {
    // One byte 0x00 written to data EEPROM 0xFF: the bootloader then starts
    // the application at its next reset.
    const std::uint8_t payload[] = {kAn851WriteEeprom, 0x01, 0xFF, 0x7F, 0x00, 0x00};
    return BuildBootFrame(protocol, payload);
  }
  const std::uint8_t payload[] = {kAn1310RunApplication};
  return BuildBootFrame(protocol, payload);
}

std::vector<std::uint8_t> EraseFrame(BootProtocol protocol, std::uint32_t address,
                                     std::uint8_t pages) {
  std::vector<std::uint8_t> payload;
  if (protocol == BootProtocol::kAn851) {
    payload = {kAn851EraseFlash, 0x01};
    PushAddress(payload, address);
  } else {
    payload = {kAn1310EraseFlash};
    PushAddress(payload, address);
    payload.push_back(0x00);
    payload.push_back(pages);
  }
  return BuildBootFrame(protocol, payload);
}

std::vector<std::uint8_t> WriteFrame(BootProtocol protocol, std::uint32_t address,
                                     std::uint8_t count, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> payload;
  payload.reserve(data.size() + 7);
  if (protocol == BootProtocol::kAn851) {
    payload = {kAn851WriteFlash, count};
    PushAddress(payload, address);
  } else {
    payload = {kAn1310WriteFlash};
    PushAddress(payload, address);
    payload.push_back(0x00);
    payload.push_back(count);
  }
  payload.insert(payload.end(), data.begin(), data.end());
  return BuildBootFrame(protocol, payload);
}

std::vector<std::uint8_t> ReadFrame(BootProtocol protocol, std::uint32_t address,
                                    std::uint16_t length) {
  std::vector<std::uint8_t> payload;
  if (protocol == BootProtocol::kAn851) {
    payload = {kAn851ReadFlash, static_cast<std::uint8_t>(length)};
    PushAddress(payload, address);
  } else {
    payload = {kAn1310ReadFlash};
    PushAddress(payload, address);
    payload.push_back(0x00);
    payload.push_back(static_cast<std::uint8_t>(length));
    payload.push_back(static_cast<std::uint8_t>(length >> 8));
  }
  return BuildBootFrame(protocol, payload);
}

bool CheckBootReply(std::uint16_t protocol, std::span<const std::uint8_t> reply) {
  const std::size_t length = reply.size();
  if (length < 4) return false;
  switch (BootProtocolFor(protocol)) {
    case BootProtocol::kAn851:
      return reply[0] == kBootStx && reply[1] == kBootStx &&
             reply[length - 2] == BootChecksum(reply.subspan(2, length - 4));
    case BootProtocol::kAn1310: {
      std::uint16_t crc = BootCrc16(reply.subspan(1, length - 4));
      return reply[0] == kBootStx && reply[length - 3] == static_cast<std::uint8_t>(crc) &&
             reply[length - 2] == static_cast<std::uint8_t>(crc >> 8);
    }
    case BootProtocol::kNone:
      break;
  }
  return true;
}

bool BootReplyAnswers(std::uint16_t protocol, std::span<const std::uint8_t> request_frame,
                      std::span<const std::uint8_t> reply) {
  switch (BootProtocolFor(protocol)) {
    case BootProtocol::kAn851: {
      // Reply: STX STX, the repeated request head, data, checksum, ETX.
      constexpr std::size_t kReadHead = 5;     // 01 N A0 A1 A2
      constexpr std::size_t kVersionHead = 2;  // 00 02
      const auto head = RequestHead(request_frame, kReadHead);
      if (head.empty()) return true;
      std::size_t echoed = 1;
      if (head[0] == kAn851ReadFlash) echoed = kReadHead;
      if (head[0] == kAn851ReadVersion) echoed = kVersionHead;
      echoed = std::min(echoed, head.size());
      if (reply.size() < echoed + 4) return false;
      for (std::size_t i = 0; i < echoed; ++i) {
        if (reply[2 + i] != head[i]) return false;
      }
      return true;
    }
    case BootProtocol::kAn1310: {
      const auto head = RequestHead(request_frame, 1);
      if (head.empty() || (head[0] != kAn1310EraseFlash && head[0] != kAn1310WriteFlash)) {
        return true;
      }
      return reply.size() > 1 && reply[1] == head[0];
    }
    case BootProtocol::kNone:
      break;
  }
  return true;
}

BootVersion ParseBootVersion(BootProtocol protocol, std::span<const std::uint8_t> reply) {
  if (protocol == BootProtocol::kAn851) return {ByteAt(reply, 5), ByteAt(reply, 4)};
  BootVersion version{ByteAt(reply, 3), ByteAt(reply, 4)};
  // After the start byte: boot block size (2 bytes), version (2), family,
  // command mask, boot block start (3 bytes), all low byte first.
  if (protocol == BootProtocol::kAn1310 && reply.size() >= 10) {
    version.boot_block_known = true;
    version.boot_size = static_cast<std::uint32_t>(reply[1] | (reply[2] << 8));
    version.boot_start = static_cast<std::uint32_t>(reply[7] | (reply[8] << 8) | (reply[9] << 16));
  }
  return version;
}

ProcessorId ParseProcessorId(BootProtocol protocol, std::span<const std::uint8_t> reply) {
  const std::size_t first = ReadReplyDataOffset(protocol);
  const unsigned d0 = ByteAt(reply, first);
  const unsigned d1 = ByteAt(reply, first + 1);
  // DEVID1 holds the id's low three bits above the five revision bits;
  // DEVID2 holds the id's upper bits.
  return {static_cast<std::uint16_t>(d1 * 8 + (d0 >> 5)), static_cast<int>(d0 & 0x1F)};
}

std::size_t ReadReplyDataOffset(BootProtocol protocol) {
  return protocol == BootProtocol::kAn851 ? 7 : 1;
}

}  // namespace orvo
