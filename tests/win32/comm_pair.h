#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvo::win32::test {

// Two COM ports joined back to back (under Wine: two pseudo-terminals that
// socat joins, mapped as COM ports by scripts/windows-test.sh), named in
// ORVO_TEST_COM_PAIR as "COM35,COM36". Tests that need them skip without.
struct CommPair {
  std::string host;
  std::string peer;
};

inline bool FindCommPair(CommPair& pair) {
  const char* text = std::getenv("ORVO_TEST_COM_PAIR");
  if (!text) return false;
  std::string value = text;
  std::size_t comma = value.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == value.size()) return false;
  pair.host = value.substr(0, comma);
  pair.peer = value.substr(comma + 1);
  return true;
}

}  // namespace orvo::win32::test
