#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/ethernet/sim_ethernet_unit.h"
#include "sim/ethernet/sim_socket_layer.h"
#include "tests/support/package_fixture.h"
#include "tests/support/session_fixture.h"

namespace orvo::test {

inline constexpr const char* kUpdaterHost = "10.77.0.1";
inline constexpr const char* kUnitHost = "10.77.0.2";
inline constexpr const char* kPassword = "PWD=1234";

inline std::vector<std::uint8_t> ImageBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// A session on the virtual clock with a simulated network, a simulated
// Ethernet unit and a package of protocol 180.
class EthernetSessionTest : public SessionFixture {
 public:
  EthernetSessionTest() {
    platform.set_sockets(&sockets);
    run_limit = std::chrono::minutes(2);
    MakeSession();
  }
  // The session goes first: its sockets close through the socket layer.
  ~EthernetSessionTest() override { dialog.reset(); }

  // The package as zufa.eec in the working folder, or as `package`; the
  // image beside it.
  void WritePackageAndImage(const std::vector<std::uint8_t>& image,
                            const std::filesystem::path& package = {}) {
    HeaderFields fields;
    fields.protocol = "180";
    fields.processor = "image.bin";
    fields.enable = kPassword;
    fields.reboot = "BOOT";
    const std::filesystem::path file = package.empty() ? dir.path() / kPackageFileName : package;
    WritePackageFile(file, PlainHeader(fields));
    std::ofstream out(file.parent_path() / "image.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }

  sim::EthernetUnit& AddUnit(sim::EthernetUnitConfig config, const char* host = kUnitHost) {
    units.push_back(std::make_unique<sim::SimEthernetUnit>(network, clock, host, config));
    return units.back()->unit();
  }

  // Posts the press of "Start" to the engine (after Init).
  void Start() override {
    loop.Post([this] { dialog->OnBnClickedStart(); });
  }
  // Runs until the target dialog waits for the user's choice.
  bool RunToChoice() {
    return loop.RunUntil(
        [this] { return dialog->m_nState == 5 && dialog->m_eth.m_ethernetDlg.confirm_enabled(); },
        std::chrono::seconds(30));
  }
  // Chooses the entry named `name` and confirms it, as the user would.
  void Choose(const std::string& name) {
    auto& dlg = dialog->m_eth.m_ethernetDlg;
    for (int i = 0; i < dlg.GetCount(); ++i) {
      if (dlg.GetEntry(i) == name) loop.Post([&dlg, i] { dlg.OnSelChange(i); });
    }
    loop.Post([&dlg] { dlg.OnBnClickedConfirm(); });
  }

  sim::SimNetwork network{clock};
  sim::SimSocketLayer sockets{network, loop, kUpdaterHost};
  std::vector<std::unique_ptr<sim::SimEthernetUnit>> units;
};

}  // namespace orvo::test
