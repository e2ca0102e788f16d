#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "sim/links/sim_d2xx.h"
#include "sim/links/sim_serial.h"
#include "tests/links/scripted_model.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

// A session on the virtual clock whose converters and serial ports are
// simulated.
class SimSessionTest : public ::testing::Test {
 public:
  SimSessionTest() {
    platform.set_d2xx(&d2xx);
    platform.set_serial(&serial);
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
  }

  // Initialises the dialog and forgets the boxes of the missing sockets and
  // HID layer.
  void Init() {
    dialog->OnInitDialog();
    view.boxes.clear();
  }
  void Tick() { dialog->OnTimer(kStepTimerId); }
  void PlugConverter(const std::string& serial_number, sim::DeviceModel* model = nullptr,
                     std::uint16_t vendor_id = 0x0403, std::uint16_t product_id = 0x6001) {
    sim::SimConverterInfo info;
    info.serial = serial_number;
    info.vendor_id = vendor_id;
    info.product_id = product_id;
    d2xx.Plug(info, model);
  }
  bool SlotReady(std::size_t slot) const {
    return dialog->m_links.m_apDevices[slot] && dialog->m_links.m_apDevices[slot]->m_bReady;
  }

  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  sim::SimD2xxDriver d2xx{clock};
  sim::SimSerialBackend serial{clock};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog;
};

}  // namespace orvo::test
