#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/package_damage.h"

namespace orvo::test {

// A small deterministic generator (SplitMix64): the same seed gives the same
// damages on every machine and standard library.
class DamageRng {
 public:
  explicit DamageRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A value in [0, n); 0 when n is 0.
  std::size_t Below(std::size_t n);
  bool Chance(unsigned percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

// The kinds of random damage, as the summary counts them.
enum class DamageKind {
  kFlipBit,        // one bit of the stored file
  kChangeByte,     // one byte of the stored file, any value
  kDeleteLine,     // a line taken out
  kDuplicateLine,  // a line written twice
  kSwapLines,      // two lines change places
  kTruncateLine,   // a line cut short
  kCutFile,        // the file ends at a random point
  kInsertControl,  // CR, LF, NUL or 0x1A put into the stored file
  kRecordEdit,     // a record's count, address, type or data changed, its checksum made right
  kRecordDigit,    // one hex digit of a record changed, its checksum recomputed in place
  kHeaderValue,    // Offset, End Address, DeviceID, protocol or NVM count set near or far
  kImageTruncate,  // the image file cut short
  kImageAppend,    // bytes added to the image file
  kImageFlip,      // bytes of the image file changed
};

struct DamageKindInfo {
  DamageKind kind;
  std::string_view name;
  bool image = false;  // it damages the image file, not the package
};

// Every kind, in the order the summary shows them.
const std::vector<DamageKindInfo>& DamageKinds();
std::string_view DamageName(DamageKind kind);

// Damages the package `package` (its stored, scrambled form) and, where the
// path reads one, the image file `image`: 1 to 3 random edits drawn from
// `rng`, header values also aimed at the edges of the bootloader's area the
// context names. Returns the kinds applied, in order.
std::vector<DamageKind> ApplyRandomDamage(DamageRng& rng, const std::filesystem::path& package,
                                          const std::optional<std::filesystem::path>& image,
                                          const DamageContext& context);

}  // namespace orvo::test
