/*
 * Chooses the converter driver once, from the first source that applies. The named ports are
 * parsed from a copy of the variable's text taken here, while the last choice searches the system
 * anew whenever its lister is called.
 */
#include "links/win32/converter_driver.h"

#include <cstdlib>

#include "links/converter_entry.h"
#include "links/win32/com_d2xx.h"
#include "links/win32/d2xx_dll.h"
#include "links/win32/port_devices.h"

namespace orvo::win32 {

std::unique_ptr<D2xxDriver> MakeConverterDriver(StopSignal& stop) {
  if (const char* named = std::getenv(kConverterListVariable)) {
    std::string text = named;
    return std::make_unique<ComD2xxDriver>(stop, [text] { return ParseConverterList(text); });
  }
  if (auto dll = D2xxDll::Load(stop)) return dll;
  return std::make_unique<ComD2xxDriver>(stop, [] {
    auto devices = ListPortDevices();
    return ConvertersFromPortDevices(devices);
  });
}

}  // namespace orvo::win32
