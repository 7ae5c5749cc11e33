// groundwork play: the game in a desktop window.
#pragma once

#include <string>
#include <vector>

namespace app {

// The arguments after "play"; returns the exit status.
int play(const std::vector<std::string>& args);

}  // namespace app
