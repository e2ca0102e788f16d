#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "base/stop_signal.h"
#include "hid/hid_backend.h"
#include "system/win32/stop_event.h"

namespace orvo::win32 {

// Opens a HID interface by its device path twice, as the bootloader path
// uses it: a handle for writing output reports and one for reading input
// reports. Null when either open fails (the write handle is closed again).
// The handles use overlapped I/O so that every transfer has a deadline and
// ends on a stop request.
std::unique_ptr<HidConnection> OpenHidFile(std::string_view path, StopEvent& stop);

}  // namespace orvo::win32
