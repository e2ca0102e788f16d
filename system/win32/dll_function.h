#pragma once

#include <windows.h>

namespace orvo::win32 {

// Looks up `name` in a library loaded at run time into the function pointer
// `function`; false (and null) when the library lacks it.
template <typename Function>
bool ResolveDllFunction(HMODULE module, const char* name, Function& function) {
  FARPROC proc = GetProcAddress(module, name);
  // Through a plain function pointer type, as GetProcAddress results are meant
  // to be converted.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
  return proc != nullptr;
}

}  // namespace orvo::win32
