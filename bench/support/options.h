// Command-line options of the benchmark programs: `--name=N`.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// The value of `--name=N`, or `fallback` when it is not given.
inline long option(int argc, char** argv, const char* name, long fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
      return std::strtol(argv[i] + prefix.size(), nullptr, 10);
  return fallback;
}

}  // namespace bench
