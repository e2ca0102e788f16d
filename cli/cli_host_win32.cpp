#include <windows.h>

#include <atomic>

#include "cli/cli_host.h"
#include "ethernet/asio/asio_socket_layer.h"
#include "ethernet/win32/com_firewall.h"
#include "hid/win32/setupapi_hid_backend.h"
#include "links/d2xx.h"
#include "links/win32/converter_driver.h"
#include "links/win32/win32_serial.h"
#include "links/win32/wmi_port_lister.h"

namespace orvo {
namespace {

// The console's control handler runs on a thread of its own; it only raises
// the stop request of the one running host.
std::atomic<StopSignal*> g_stop{nullptr};
// Set when the host goes, so a closing console waits for a clean end.
HANDLE g_finished = nullptr;
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnConsoleControl(DWORD event) {
  StopSignal* stop = g_stop.load();
  if (!stop) return FALSE;
  stop->RequestStop();
  // The system ends the process when the handler returns from these: give
  // the update the time to close its device first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(g_finished, kCloseGraceMs);
  }
  return TRUE;
}

}  // namespace

// Ctrl-C, Ctrl-Break and closing the console stop the update cleanly, as
// "Cancel" would.
struct CliHost::Parts {
  explicit Parts(StopSignal& stop)
      : converters(win32::MakeConverterDriver(stop)), serial_ports(stop), hid_devices(stop) {
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stop.store(&stop);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }
  ~Parts() {
    g_stop.store(nullptr);
    if (g_finished) SetEvent(g_finished);
  }

  std::unique_ptr<D2xxDriver> converters;
  win32::Win32SerialBackend serial_ports;
  win32::WmiPortLister port_list;
  win32::SetupApiHidBackend hid_devices;
  win32::ComFirewall firewall;
  std::unique_ptr<AsioSocketLayer> sockets;
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

void CliHost::AttachBackends(BasicPlatform& platform, EngineLoop& loop) {
  platform.set_d2xx(parts_->converters.get());
  platform.set_serial(&parts_->serial_ports);
  platform.set_ports(&parts_->port_list);
  platform.set_hid(&parts_->hid_devices);
  parts_->sockets = std::make_unique<AsioSocketLayer>(loop);
  platform.set_sockets(parts_->sockets.get());
  platform.set_firewall(&parts_->firewall);
}

bool CliHost::StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

bool CliHost::StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
}

}  // namespace orvo
