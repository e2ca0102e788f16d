#pragma once

#include <memory>

#include "base/stop_signal.h"
#include "links/d2xx.h"

namespace orvo::win32 {

// The converter driver of this machine: the COM ports named in
// ORVO_FTDI_DEVICES when it is set; otherwise the vendor's D2XX DLL when it
// loads; otherwise the converters' virtual COM ports found with SetupAPI.
std::unique_ptr<D2xxDriver> MakeConverterDriver(StopSignal& stop);

}  // namespace orvo::win32
