// Small text helpers shared by the modules' error reports.
#pragma once

#include <string>
#include <vector>

namespace engine {

// The lines joined with newlines, as a multi-problem error message reads.
inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace engine
