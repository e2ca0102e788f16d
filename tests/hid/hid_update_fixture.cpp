#include "tests/hid/hid_update_fixture.h"

#include <algorithm>

namespace orvo::test {

HidUpdateTest::HidUpdateTest() {
  platform.set_hid(&hid);
  run_limit = std::chrono::minutes(5);
  MakeSession();
}

std::vector<std::uint8_t> HidUpdateTest::WritePackage(const HidPackageSpec& pkg) {
  HeaderFields fields;
  SetRange(fields, pkg.offset, pkg.end_address);
  fields.connect = AppLine("01", "ID?");
  fields.enable = AppLine("01", pkg.enable_payload);
  fields.reboot = AppLine("01", "BOOT");
  fields.protocol = "8750";

  std::vector<std::uint8_t> data = pkg.data;
  if (data.empty() && pkg.body.empty()) data = PatternData(pkg.end_address - pkg.offset + 1);
  const std::vector<std::string> body = pkg.body.empty() ? RecordLines(pkg.offset, data) : pkg.body;
  std::string plain = PlainHeader(fields);
  for (const auto& line : body) plain += line + "\n";
  orvo::test::WritePackage(dir.path(), plain);

  std::vector<std::uint8_t> image(pkg.end_address - pkg.offset + 1, 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
  return image;
}

void HidUpdateTest::PlugBootloader(const sim::HidBootloaderConfig& config) {
  bootloader = std::make_unique<sim::HidBootloaderModel>(config);
  hid.Plug(sim::SimHidInfo{}, bootloader.get());
}

void HidUpdateTest::Start() {
  dialog->OnInitDialog();
  loop.RunUntil([] { return false; }, 2 * kStepPeriod);
  dialog->OnBnClickedStart();
}

std::vector<std::uint8_t> HidUpdateTest::DeviceRange(const HidPackageSpec& pkg) const {
  return bootloader->FlashRange(pkg.offset, pkg.end_address + 1);
}

}  // namespace orvo::test
