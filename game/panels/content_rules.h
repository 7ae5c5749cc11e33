// The game's rules for its own content, which `groundwork check` applies after everything
// loads: loading screens lead to scenes of the build list, the gameplay scene has five level
// slots per machine, every card's machine has its slots and pictures, and every level can
// time its cut-scenes and tell its first task.
#pragma once

#include <string>
#include <vector>

#include "engine/content/content_folder.h"

namespace engine {
class Engine;
}

namespace game {

// Every problem, a line each naming the file, the object path, the component and the field.
std::vector<std::string> checkGameContent(engine::Engine& engine, const engine::content::ContentFolder& folder);

// Adds checkGameContent to the content check.
void registerContentRules();

}  // namespace game
