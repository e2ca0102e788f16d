#include "tests/support/package_fixture.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "package/package_builder.h"
#include "package/package_file.h"

namespace orvo::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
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
