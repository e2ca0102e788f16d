/*
 * Puts simulated converters and serial ports under a session, all on one virtual clock, so that
 * tests can plug devices in, step the session by its timer and let time pass without waiting.
 */
#pragma once

#include <memory>
#include <string>

#include "sim/links/sim_d2xx.h"
#include "sim/links/sim_serial.h"
#include "tests/links/scripted_model.h"
#include "tests/support/session_fixture.h"

namespace orvo::test {

// A session on the virtual clock whose converters and serial ports are
// simulated.
class SimSessionTest : public SessionFixture {
 public:
  SimSessionTest() {
    // Both backends are in place before the session is made.
    platform.set_d2xx(&d2xx);
    platform.set_serial(&serial);
    MakeSession();
  }
  // Drops the dialog while the simulated drivers still exist; they are members here and go right
  // after this body.
  ~SimSessionTest() override { dialog.reset(); }

  void Tick() { dialog->OnTimer(kStepTimerId); }
  void PlugConverter(const std::string& serial_number, sim::DeviceModel* model = nullptr,
                     std::uint16_t vendor_id = 0x0403, std::uint16_t product_id = 0x6001) {
    sim::SimConverterInfo info;
    info.serial = serial_number;
    info.vendor_id = vendor_id;
    info.product_id = product_id;
    d2xx.Plug(info, model);
  }
  // An empty slot counts as not ready.
  bool SlotReady(std::size_t slot) const {
    return dialog->m_links.m_apDevices[slot] && dialog->m_links.m_apDevices[slot]->m_bReady;
  }

  sim::SimD2xxDriver d2xx{clock};
  sim::SimSerialBackend serial{clock};
};

}  // namespace orvo::test
