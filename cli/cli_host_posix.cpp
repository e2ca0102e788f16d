#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "cli/cli_host.h"
#include "doctor/posix/posix_doctor.h"
#include "ethernet/asio/asio_socket_layer.h"
#include "hid/hidapi/hidapi_backend.h"
#include "links/posix/port_lister.h"
#include "links/posix/posix_serial.h"
#include "links/posix/tty_d2xx.h"

namespace orvo {

// Ctrl-C and SIGTERM stop the update cleanly: the blocked step returns, its
// device is closed, and the program ends as "Cancel" would end it.
struct CliHost::Parts {
  explicit Parts(StopSignal& stop) : converters(stop), serial_ports(stop), hid_devices(stop) {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal_thread = std::thread([this, &stop] {
      int signal = 0;
      sigwait(&signals, &signal);
      if (signal == SIGINT || signal == SIGTERM) stop.RequestStop();
    });
  }
  ~Parts() {
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
  }

  sigset_t signals;
  std::thread signal_thread;
  posix::TtyD2xxDriver converters;
  posix::PosixSerialBackend serial_ports;
  posix::UdevPortLister port_list;
  posix::HidapiBackend hid_devices;
  posix::PosixDoctor doctor;
  std::unique_ptr<AsioSocketLayer> sockets;
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

void CliHost::AttachBackends(BasicPlatform& platform, EngineLoop& loop) {
  platform.set_d2xx(&parts_->converters);
  platform.set_serial(&parts_->serial_ports);
  platform.set_ports(&parts_->port_list);
  platform.set_hid(&parts_->hid_devices);
  platform.set_doctor(&parts_->doctor);
  parts_->sockets = std::make_unique<AsioSocketLayer>(loop);
  platform.set_sockets(parts_->sockets.get());
}

bool CliHost::StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

bool CliHost::StdinIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

}  // namespace orvo
