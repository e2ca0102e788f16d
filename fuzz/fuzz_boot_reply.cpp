// Arbitrary bytes as a serial bootloader's reply, arriving in chunks: the
// unescaper, the frame check of every protocol number, the version and
// processor id fields and the read-flash data offset; the same bytes as the
// application's reply to the enable or reboot command.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/fixed_text.h"
#include "bootloader/boot_frames.h"
#include "fuzz/fuzz_require.h"
#include "package/path_table.h"
#include "serial_engine/app_command.h"

namespace {

using namespace orvo;
using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk length, as the link may deliver the reply
  // a few bytes at a time.
  const std::size_t chunk = (data[0] & 0x1F) + 1;
  std::span<const std::uint8_t> wire(data + 1, size - 1);

  BootReply reply;
  BootUnescaper unescaper;
  bool ended = false;
  for (std::size_t at = 0; at < wire.size() && !ended; at += chunk) {
    ended = unescaper.Feed(wire.subspan(at, std::min(chunk, wire.size() - at)), reply);
  }
  Require(reply.size() <= kBootReplyCapacity);
  // A frame that overflows the reply keeps its first bytes only.
  if (ended && !reply.full()) Require(reply.span().back() == kBootEtx);

  // Every path's protocol and a number none answers to.
  for (std::size_t row = 0; row <= kPathTable.size(); ++row) {
    const std::uint16_t protocol = row < kPathTable.size() ? kPathTable[row].protocol : 0;
    const bool good = CheckBootReply(protocol, reply.span());
    if (reply.size() < 4 && BootProtocolFor(protocol) != BootProtocol::kNone) Require(!good);
  }
  for (BootProtocol protocol : {BootProtocol::kAn851, BootProtocol::kAn1310}) {
    const BootVersion version = ParseBootVersion(protocol, reply.span());
    Require(version.major >= 0 && version.major <= 255 && version.minor >= 0 &&
            version.minor <= 255);
    ParseProcessorId(protocol, reply.span());
    const std::size_t offset = ReadReplyDataOffset(protocol);
    std::uint32_t sum = 0;
    for (std::size_t i = offset; i < reply.size(); ++i) sum += reply[i];
    Require(sum <= 255u * kBootReplyCapacity);
  }

  FixedText<20> error_reply;
  error_reply.assign("ERR");
  IsReplyAccepted(true, wire, error_reply);
  IsReplyAccepted(true, reply.span(), error_reply);
  Require(!IsReplyAccepted(false, wire, error_reply));
  return 0;
}
