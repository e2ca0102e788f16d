#pragma once

#include <windows.h>

namespace orvo::win32 {

// The class and interface identifiers the Windows backends ask COM and the
// device-installation functions for, defined once (interface_ids.cpp) so no
// import library of identifiers is needed.
extern const GUID kClsidWbemLocator;
extern const GUID kIidWbemLocator;
extern const GUID kClsidNetFwMgr;
extern const GUID kIidNetFwMgr;
// The HID device interface class.
extern const GUID kHidInterfaceClass;
// The setup class of COM and LPT ports.
extern const GUID kPortsSetupClass;

}  // namespace orvo::win32
