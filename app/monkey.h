// `groundwork monkey`: a seeded random-input soak. From the first scene of the build list,
// on a scratch data folder, it presses random widgets that can take a press, holds random
// sliders and keys, drives, pauses and goes back, frame after frame as fast as the machine
// runs, and fails on the first error line, exception, stuck flow or memory growth.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace app {

struct MonkeyOptions {
  unsigned seed = 1;
  double minutes = 5;  // of the unscaled game clock
  std::filesystem::path contentRoot;
  bool offline = false;
};

// 0 when the soak met no fault; 1 when it did (the output says which, with the actions
// that led to it).
int runMonkey(const MonkeyOptions& options, std::ostream& out);

}  // namespace app
