#include <io.h>
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>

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

bool CliHost::StreamsShareOnePlace() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out == err) return true;
  DWORD mode = 0;
  const bool out_console = GetConsoleMode(out, &mode) != FALSE;
  const bool err_console = GetConsoleMode(err, &mode) != FALSE;
  if (out_console || err_console) return out_console && err_console;
  if (GetFileType(out) != GetFileType(err)) return false;
  BY_HANDLE_FILE_INFORMATION out_info{};
  BY_HANDLE_FILE_INFORMATION err_info{};
  if (!GetFileInformationByHandle(out, &out_info) || !GetFileInformationByHandle(err, &err_info)) {
    return true;
  }
  return out_info.dwVolumeSerialNumber == err_info.dwVolumeSerialNumber &&
         out_info.nFileIndexHigh == err_info.nFileIndexHigh &&
         out_info.nFileIndexLow == err_info.nFileIndexLow;
}

bool CliHost::WriteStream(ConsoleStream stream, std::string_view text) {
  // The C runtime's descriptor, so a text-mode stream ends lines as the
  // console expects, as the stdio functions did.
  const int fd = _fileno(stream == ConsoleStream::kOut ? stdout : stderr);
  while (!text.empty()) {
    const unsigned piece = text.size() < INT_MAX ? static_cast<unsigned>(text.size()) : INT_MAX;
    const int written = _write(fd, text.data(), piece);
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The console's input handle is signalled by any console event, not only by
// a whole line; the read itself ends at Ctrl-C, so it is left to the read.
bool CliHost::WaitForInput() {
  const StopSignal* stop = g_stop.load();
  return !stop || !stop->StopRequested();
}

}  // namespace orvo
