#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdio>

#include "cli/cli_host.h"

namespace orvo {
namespace {

// The console's control handler runs on a thread of its own; it only raises
// the stop request of the one running host.
std::atomic<StopSignal*> g_stop{nullptr};
// Raised by a Ctrl-C after the first, when the run asks for it.
std::atomic<StopSignal*> g_second_stop{nullptr};
// Set when the host goes, so a closing console waits for a clean end.
HANDLE g_finished = nullptr;
constexpr DWORD kCloseGraceMs = 4000;
// How often a question whose line is still being typed looks again for
// its end (the console's handle stays signalled until the line is read).
constexpr DWORD kTypingPollMs = 50;
// Each wait of a question is bounded; the question itself stays open.
constexpr DWORD kInputWaitMs = 10 * 60 * 1000;

BOOL WINAPI OnConsoleControl(DWORD event) {
  StopSignal* stop = g_stop.load();
  if (!stop) return FALSE;
  StopSignal* more = g_second_stop.load();
  if (stop->StopRequested() && more) more->RequestStop();
  stop->RequestStop();
  // The system ends the process when the handler returns from these: give
  // the update the time to close its device first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(g_finished, kCloseGraceMs);
  }
  return TRUE;
}

enum class Pending { kNothing, kTyping, kLine };

// What the console's input holds: a whole line (Enter was pressed), keys
// of a line still being typed, or nothing a line read would take. Events
// that such a read passes over (key releases, focus, mouse, resizing) are
// taken off the front, so they do not keep the handle signalled.
Pending ConsoleInputPending(HANDLE input) {
  std::array<INPUT_RECORD, 128> records{};
  DWORD count = 0;
  while (PeekConsoleInputW(input, records.data(), 1, &count) && count == 1) {
    const INPUT_RECORD& first = records[0];
    if (first.EventType == KEY_EVENT && first.Event.KeyEvent.bKeyDown) break;
    ReadConsoleInputW(input, records.data(), 1, &count);
  }
  if (!PeekConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &count)) {
    return Pending::kLine;  // the read that follows sees the failure
  }
  if (count == 0) return Pending::kNothing;
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (records[i].EventType == KEY_EVENT && key.bKeyDown &&
        (key.wVirtualKeyCode == VK_RETURN || key.uChar.UnicodeChar == L'\r')) {
      return Pending::kLine;
    }
  }
  return Pending::kTyping;
}

}  // namespace

// Ctrl-C, Ctrl-Break and closing the console stop the update cleanly, as
// "Cancel" would.
struct CliHost::Parts {
  explicit Parts(StopSignal& stop_signal) : stop(stop_signal) {
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopped) {
      subscription = stop.Subscribe([event = stopped] { SetEvent(event); });
    }
    g_stop.store(&stop);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }
  ~Parts() {
    g_stop.store(nullptr);
    // The event stays open: a stop raised on the console's thread may
    // still be setting it.
    if (subscription) stop.Unsubscribe(subscription);
    if (g_finished) SetEvent(g_finished);
  }

  StopSignal& stop;
  HANDLE stopped = nullptr;  // set by a stop request
  int subscription = 0;
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

void CliHost::set_second_stop(StopSignal* second) {
  g_second_stop.store(second);
}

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

// Waits for a whole line on the console, or for the stop request. The
// console's input handle is signalled by any console event, not only by
// Enter, so what it holds is looked at after each wake.
bool CliHost::WaitForInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE stopped = parts_->stopped;
  if (!stopped) return !parts_->stop.StopRequested();
  // A stop that was cleared since (see StopSignal::Reset) no longer counts;
  // one raised after this is seen through the event or the loop's test.
  ResetEvent(stopped);
  while (!parts_->stop.StopRequested()) {
    switch (ConsoleInputPending(input)) {
      case Pending::kLine:
        return true;
      case Pending::kTyping:
        if (WaitForSingleObject(stopped, kTypingPollMs) == WAIT_OBJECT_0) return false;
        break;
      case Pending::kNothing: {
        const HANDLE handles[] = {stopped, input};
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, kInputWaitMs);
        if (woke == WAIT_OBJECT_0) return false;
        if (woke == WAIT_FAILED) return true;  // the read that follows sees the failure
        break;
      }
    }
  }
  return false;
}

}  // namespace orvo
