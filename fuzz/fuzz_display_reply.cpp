// Arbitrary bytes as an SLCD controller's reply lines: cut into lines as the
// converter's line reader cuts them (CR ends a line, LF is skipped, 128
// characters at most), then read with every scan the update applies to a
// line: the version, the flash and sector sizes, the checksum.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bounded_buffer.h"
#include "display/reply_scan.h"

namespace {

using namespace orvo;

void ScanVersion(ReplyScan& scan) {
  std::int32_t part = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !scan.Literal('.')) return;
    if (!scan.Decimal(part)) return;
  }
}

void ReadLine(std::string_view text) {
  // Model 1: ":1.2.3"; models 2 and 3: "... V1.2.3".
  std::string_view version = text;
  if (version.starts_with(':')) version.remove_prefix(1);
  ReplyScan first(version);
  ScanVersion(first);
  const std::size_t at = text.find(" V");
  if (at != std::string_view::npos) {
    ReplyScan later(text.substr(at));
    later.SkipBlanks();
    if (later.Literal('V')) ScanVersion(later);
  }

  // "%ld" and "%ld %ld".
  std::int32_t flash = 0;
  std::int32_t sector = 0;
  ReplyScan sizes(text);
  if (sizes.Decimal(flash)) {
    sizes.SkipBlanks();
    sizes.Decimal(sector);
  }

  // "0x%X".
  ReplyScan checksum(text);
  std::uint32_t value = 0;
  if (checksum.Literal('0') && checksum.Literal('x')) checksum.Hex(value);
  ReplyScan bare(text);
  bare.Hex(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BoundedBuffer<128> line;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\r') {
      ReadLine(line.view());
      line.clear();
    } else if (data[i] != '\n' && !line.full()) {
      line.push_back(data[i]);
    }
  }
  ReadLine(line.view());
  return 0;
}
