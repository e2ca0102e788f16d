#pragma once

namespace orvo::win32 {

// Releases a COM interface pointer, if any, and clears it.
template <typename Interface>
void ReleaseAndClear(Interface*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace orvo::win32
