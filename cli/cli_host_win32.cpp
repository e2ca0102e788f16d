#include <windows.h>

#include <atomic>

#include "cli/cli_host.h"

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
  explicit Parts(StopSignal& stop) {
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stop.store(&stop);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }
  ~Parts() {
    g_stop.store(nullptr);
    if (g_finished) SetEvent(g_finished);
  }
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

bool CliHost::StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

bool CliHost::StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
}

// The console's input handle is signalled by any console event, not only by
// a whole line; the read itself ends at Ctrl-C, so it is left to the read.
bool CliHost::WaitForInput() {
  const StopSignal* stop = g_stop.load();
  return !stop || !stop->StopRequested();
}

}  // namespace orvo
