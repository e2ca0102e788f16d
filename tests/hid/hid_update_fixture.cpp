#include "tests/hid/hid_update_fixture.h"

#include <algorithm>
#include <cstdio>

#include "tests/serial/serial_update_fixture.h"

namespace orvo::test {

HidUpdateTest::HidUpdateTest() {
  platform.set_hid(&hid);
  dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
}

std::vector<std::uint8_t> HidUpdateTest::WritePackage(const HidPackageSpec& pkg) {
  HeaderFields fields;
  char number[16];
  std::snprintf(number, sizeof number, "%X", pkg.offset);
  fields.offset = number;
  std::snprintf(number, sizeof number, "%X", pkg.end_address);
  fields.end_address = number;
  fields.connect = AppLine("01", "ID?");
  fields.enable = AppLine("01", pkg.enable_payload);
  fields.reboot = AppLine("01", "BOOT");
  fields.protocol = "8750";

  std::vector<std::uint8_t> data = pkg.data;
  if (data.empty() && pkg.body.empty()) {
    data.resize(pkg.end_address - pkg.offset + 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
  }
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

Outcome HidUpdateTest::RunUpdate(Duration limit) {
  dialog->OnInitDialog();
  loop.RunUntil([] { return false; }, 2 * kStepPeriod);
  dialog->OnBnClickedStart();
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, limit);
  return dialog->outcome();
}

std::vector<std::uint8_t> HidUpdateTest::DeviceRange(const HidPackageSpec& pkg) const {
  return bootloader->FlashRange(pkg.offset, pkg.end_address + 1);
}

std::vector<std::string> HidUpdateTest::LogLines() const {
  std::vector<std::string> lines;
  const std::string& log = dialog->log();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void HidUpdateTest::ExpectLogInOrder(const std::vector<std::string>& expected) const {
  const auto lines = LogLines();
  auto at = lines.begin();
  for (const auto& line : expected) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << "missing or out of order: \"" << line << "\"\nlog:\n"
                               << dialog->log();
    ++at;
  }
}

bool HidUpdateTest::LogHas(const std::string& line) const {
  const auto lines = LogLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HidUpdateTest::BoxShown(const std::string& caption, std::string_view text) const {
  return std::any_of(view.boxes.begin(), view.boxes.end(),
                     [&](const auto& box) { return box.caption == caption && box.text == text; });
}

}  // namespace orvo::test
