#include "tests/support/package_fixture.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "package/package_builder.h"
#include "package/package_file.h"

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

void WritePackage(const std::filesystem::path& dir, std::string_view plain) {
  std::ofstream out(dir / kPackageFileName, std::ios::binary);
  out << ScramblePackageText(plain);
}

}  // namespace orvo::test
