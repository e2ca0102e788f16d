#pragma once

#include <vector>

#include "hid/hid_backend.h"
#include "hid/win32/setupapi_functions.h"

namespace orvo::win32 {

// The present HID interfaces, in SetupAPI's order, each with its device
// path and the strings of its hardware-ID list. The list ends at the first
// interface whose device, hardware IDs or path cannot be read (the search
// ends there). False when no device information set could be made.
bool ListHidInterfaces(const SetupApiFunctions& api, std::vector<HidDeviceInfo>& devices);

// The strings of a REG_MULTI_SZ value of `units` UTF-16 units, without
// reading past them.
std::vector<std::string> SplitMultiString(const wchar_t* text, std::size_t units);

}  // namespace orvo::win32
