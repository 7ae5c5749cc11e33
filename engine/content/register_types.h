// Every engine component type under its scene-file name, for the loader. Game modules
// register theirs on top.
#pragma once

namespace engine::content {

void registerEngineTypes();

}  // namespace engine::content
