#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

// A fresh empty directory under the system's temporary folder, removed when
// the fixture goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of `file`; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& file);

struct HeaderFields {
  std::string offset = "0800";
  std::string end_address = "7FFF";
  std::string device_id = "674";
  std::string processor = "PIC18F4550";
  std::string reboot = ":0105FF";
  std::string connect = ":00C0";
  std::string error_reply = "ERR";
  std::string enable = ":01PWD=1234";
  std::string end_code = "D";
  std::string protocol = "1310";
};

// Offset and End Address as the header writes them (hexadecimal).
void SetRange(HeaderFields& fields, std::uint32_t offset, std::uint32_t end_address);

// The firmware the update tests write when they name none: `size` bytes of
// a pattern that differs from erased flash and between neighbouring blocks.
std::vector<std::uint8_t> PatternData(std::size_t size);

// The ten plain header lines, with labels of the lengths the reader skips.
std::string PlainHeader(const HeaderFields& fields);

// A package the pre-flight at "Start" accepts for `fields`: the header, then
// one 64-byte block of records at 0x1000 and the end record (the range moved
// to 0x1000 for the HID bootloader, whose own area lies below it), a count of
// 0 for NVM, and nothing more for the image paths.
std::string AcceptedPlain(HeaderFields fields);

// An application command line with its checksum: ":" + address + payload + checksum.
std::string AppLine(const std::string& address, const std::string& payload);
// The package's records for `data` at `offset`: 16-byte lines, extended
// addresses where the upper address changes, one end record.
std::vector<std::string> RecordLines(std::uint32_t offset, const std::vector<std::uint8_t>& data);

// Writes the scrambled form of `plain` as zufa.eec into `dir`.
void WritePackage(const std::filesystem::path& dir, std::string_view plain);
// Writes the scrambled form of `plain` as the package file `file`.
void WritePackageFile(const std::filesystem::path& file, std::string_view plain);

}  // namespace orvo::test
