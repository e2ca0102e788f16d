#pragma once

namespace orvo::fuzz {

// A broken invariant stops the fuzzer at once, with the input that broke it.
inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace orvo::fuzz
