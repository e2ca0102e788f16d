#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/pack_commands.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader of the output that goes away fails the write, never ends a
  // build half-written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvo::pack::RunPack(args, std::cout, std::cerr);
}
