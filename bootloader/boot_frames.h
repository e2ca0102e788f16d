#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bounded_buffer.h"

namespace orvo {

// Frames of the two serial bootloaders: AN1310 (one start byte, CRC-16) and
// AN851 (two start bytes, additive checksum). Building a frame and judging a
// reply are pure functions over bytes.
inline constexpr std::uint8_t kBootStx = 0x0F;
inline constexpr std::uint8_t kBootEtx = 0x04;
inline constexpr std::uint8_t kBootDle = 0x05;

enum class BootProtocol { kNone, kAn851, kAn1310 };

// The frames of the protocol's bootloader in the path table; kNone for
// every other bootloader and for unknown numbers.
BootProtocol BootProtocolFor(std::uint16_t protocol);

// CRC-16 with polynomial 0x1021, initial 0 (fed onward from `crc`), table
// driven, no reflection, no final XOR. Takes a span of any length; a long
// frame may also be fed in pieces, each call continuing from the last value.
std::uint16_t BootCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
// Two's complement of the 8-bit sum.
std::uint8_t BootChecksum(std::span<const std::uint8_t> payload);

// The whole wire frame for `payload`: start byte(s) (two for AN851, or when
// `double_start`), payload and check escaped, ETX. The checksum or CRC is
// taken over the payload before escaping. kNone has no frame: empty.
std::vector<std::uint8_t> BuildBootFrame(BootProtocol protocol,
                                         std::span<const std::uint8_t> payload,
                                         bool double_start = false);

// Fixed requests of the state machine.
std::vector<std::uint8_t> VersionRequestFrame(BootProtocol protocol);
std::vector<std::uint8_t> DeviceIdRequestFrame(BootProtocol protocol);
std::vector<std::uint8_t> RestartFrame(BootProtocol protocol);
// Erase at `address` (24 bits): AN851 one 64-byte row upward from it; AN1310
// `pages` erase blocks downward, from the block that holds the address.
inline constexpr std::uint8_t kAn1310ErasePages = 4;
std::vector<std::uint8_t> EraseFrame(BootProtocol protocol, std::uint32_t address,
                                     std::uint8_t pages = kAn1310ErasePages);
// Write `data` at `address` (24 bits); `count` is the frame's block count
// field (AN1310 write blocks B, AN851 N).
std::vector<std::uint8_t> WriteFrame(BootProtocol protocol, std::uint32_t address,
                                     std::uint8_t count, std::span<const std::uint8_t> data);
// Read `length` bytes at `address`.
std::vector<std::uint8_t> ReadFrame(BootProtocol protocol, std::uint32_t address,
                                    std::uint16_t length);

inline constexpr std::size_t kBootReplyCapacity = 100;
using BootReply = BoundedBuffer<kBootReplyCapacity>;

// Undoes the escaping of a reply arriving in chunks. The escape mark carries
// over from one chunk to the next. Bytes beyond the reply's capacity are
// dropped (the frame still ends at its ETX).
class BootUnescaper {
 public:
  // Takes one chunk; returns true once the frame's ETX has been stored.
  // `used`, when given, gets the number of chunk bytes taken: the bytes after
  // the ETX belong to whatever follows the frame.
  template <std::size_t N>
  bool Feed(std::span<const std::uint8_t> chunk, BoundedBuffer<N>& reply,
            std::size_t* used = nullptr) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const std::uint8_t byte = chunk[i];
      if (escaped_) {
        escaped_ = false;
        reply.push_back(byte);
      } else if (byte == kBootDle) {
        escaped_ = true;
      } else {
        reply.push_back(byte);
        if (byte == kBootEtx) {
          if (used) *used = i + 1;
          return true;
        }
      }
    }
    if (used) *used = chunk.size();
    return false;
  }
  void Reset() { escaped_ = false; }

 private:
  bool escaped_ = false;
};

// Whether an unescaped reply is a complete, correctly protected frame for
// `protocol` (a package protocol number: AN851 checksum, AN1310 CRC, every
// other number passes). Shorter than 4 bytes fails.
bool CheckBootReply(std::uint16_t protocol, std::span<const std::uint8_t> reply);

// Whether a checked reply answers `request_frame` (as sent) for `protocol`
// (a package protocol number). AN851 repeats the command in every reply, and a
// read its count and address, the version request its length byte; AN1310
// acknowledges an erase or a write with the command. Replies that carry nothing
// of the request (AN1310 reads and information, other protocols) answer it.
bool BootReplyAnswers(std::uint16_t protocol, std::span<const std::uint8_t> request_frame,
                      std::span<const std::uint8_t> reply);

struct BootVersion {
  int major = 0;
  int minor = 0;
  // AN1310 reports its boot block: first byte address and size in bytes.
  bool boot_block_known = false;
  std::uint32_t boot_start = 0;
  std::uint32_t boot_size = 0;
};
BootVersion ParseBootVersion(BootProtocol protocol, std::span<const std::uint8_t> reply);

struct ProcessorId {
  std::uint16_t id = 0;
  int revision = 0;
};
ProcessorId ParseProcessorId(BootProtocol protocol, std::span<const std::uint8_t> reply);

// Where read-flash data starts in a reply: byte 7 (AN851) or 1 (AN1310).
std::size_t ReadReplyDataOffset(BootProtocol protocol);

}  // namespace orvo
