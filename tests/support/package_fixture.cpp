#include "tests/support/package_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "serial_engine/app_command.h"
#include "tests/package/record_text.h"

namespace orvo::test {

TempDir::TempDir() {
  // create_directory is false when the name exists, so a fresh name wins.
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("orvo-test-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string PlainHeader(const HeaderFields& f) {
  return "Offset: " + f.offset + "\n" + "End Address: " + f.end_address + "\n" +
         "DeviceID: " + f.device_id + "\n" + "Processor: " + f.processor + "\n" +
         "RebootCmd:  " + f.reboot + "\n" + "ConnectCmd:  " + f.connect + "\n" +
         "ErrorReplyText: " + f.error_reply + "\n" + "EnableCmd:" + f.enable + "\n" +
         "CommandEndCode: " + f.end_code + "\n" + "BootLoader Protocol: " + f.protocol + "\n";
}

std::string AcceptedPlain(HeaderFields fields) {
  if (fields.protocol == "8750" && fields.offset == "0800") fields.offset = "1000";
  std::string plain = PlainHeader(fields);
  if (fields.protocol == "485") return plain + "N=0\n";
  if (fields.protocol == "100" || fields.protocol == "150" || fields.protocol == "180") {
    return plain;
  }
  constexpr unsigned kBase = 0x1000;
  for (unsigned record = 0; record < 4; ++record) {
    const unsigned address = kBase + 16 * record;
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    char line[64];
    int at = std::snprintf(line, sizeof line, ":10%04X00", address);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (record * 16 + i) & 0xFF;
      sum += byte;
      at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
    }
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n",
                  (0x100 - (sum & 0xFF)) & 0xFF);
    plain += line;
  }
  return plain + ":00000001FF\n";
}

void WritePackage(const std::filesystem::path& dir, std::string_view plain) {
  WritePackageFile(dir / kPackageFileName, plain);
}

void WritePackageFile(const std::filesystem::path& file, std::string_view plain) {
  std::ofstream out(file, std::ios::binary);
  out << ScramblePackageText(plain);
}

std::string AppLine(const std::string& address, const std::string& payload) {
  auto checksum = AppChecksum(address + payload);
  return ":" + address + payload + std::string(checksum.begin(), checksum.end());
}

void SetRange(HeaderFields& fields, std::uint32_t offset, std::uint32_t end_address) {
  char number[16];
  std::snprintf(number, sizeof number, "%X", offset);
  fields.offset = number;
  std::snprintf(number, sizeof number, "%X", end_address);
  fields.end_address = number;
}

std::vector<std::uint8_t> PatternData(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }
  return data;
}

std::vector<std::string> RecordLines(std::uint32_t offset, const std::vector<std::uint8_t>& data) {
  std::vector<std::string> lines;
  std::uint32_t upper = 0;
  for (std::size_t i = 0; i < data.size(); i += 16) {
    const std::uint32_t address = offset + static_cast<std::uint32_t>(i);
    if ((address >> 16) != upper) {
      upper = address >> 16;
      lines.push_back(Record(
          4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)}));
    }
    const std::size_t length = std::min<std::size_t>(16, data.size() - i);
    lines.push_back(
        Record(0, static_cast<std::uint16_t>(address & 0xFFFF),
               std::vector<std::uint8_t>(data.begin() + static_cast<long>(i),
                                         data.begin() + static_cast<long>(i + length))));
  }
  lines.push_back(Record(1, 0, {}));
  return lines;
}

}  // namespace orvo::test
