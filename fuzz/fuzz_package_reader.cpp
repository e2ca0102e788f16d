// Arbitrary bytes as a package file: the header reader, then each HEX reader
// to the end of the file, then the row image loader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_require.h"
#include "package/hex_record.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "package/row_image.h"

namespace {

using namespace orvo;
using fuzz::Require;

// Every read takes at least one character, so size + 1 calls reach the end.
void ReadRecords(const std::string& content) {
  auto file = PackageFile::FromString(content);
  PackageHeader header;
  ReadPackageHeader(*file, header);
  HexRecord record;
  std::array<std::uint8_t, 100> buffer{};
  for (std::size_t i = 0; i <= content.size(); ++i) {
    int result = ReadHexRecord(*file, header, record, buffer);
    Require(result == 0 || result == 1);
  }
}

void ReadBlocks(const std::string& content) {
  auto file = PackageFile::FromString(content);
  PackageHeader header;
  ReadPackageHeader(*file, header);
  HexRecord record;
  std::array<std::uint8_t, 200> buffer{};
  for (std::size_t i = 0; i <= content.size(); ++i) {
    std::size_t gathered = 0;
    int result = ReadHexBlock(*file, header, record, buffer, gathered);
    Require(result == 0 || result == 1);
    Require(gathered <= buffer.size());
  }
}

void LoadImage(const std::string& content) {
  static auto image = std::make_unique<RowImage>();
  auto file = PackageFile::FromString(content);
  PackageHeader header;
  ReadPackageHeader(*file, header);
  InitRowImage(*image);
  int result = LoadRowImage(*image, *file);
  Require(result >= 0 && result <= 2);
  PackRowImage(*image);
  std::uint16_t cursor = 0;
  while (NextUsedRow(cursor, *image) != nullptr) ++cursor;
  Require(cursor == kImageRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  ReadRecords(content);
  ReadBlocks(content);
  LoadImage(content);
  return 0;
}
