#pragma once

#include <vector>

#include "links/converter_entry.h"

namespace orvo::posix {

using orvo::ConverterEntry;
using orvo::kConverterListVariable;
using orvo::ParseConverterList;

// The converters named in ORVO_FTDI_DEVICES when it is set, otherwise the
// serial devices of the kernel's FTDI driver.
std::vector<ConverterEntry> ListConverters();

}  // namespace orvo::posix
