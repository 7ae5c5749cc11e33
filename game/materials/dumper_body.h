// A dumper's tipping body: a scene object whose local Euler X angle is stepped frame by
// frame (Y and Z are held at the rest pose's 270 and 90), with the gate as its child 0,
// swung by tweens. Tipped or lowered is read back from the angle on every step.
#pragma once

#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/tween/tween.h"

namespace game::dumper {

float pitch(const engine::GameObject& body);
// Sets the body to (X + degrees, 270, 90).
void step(engine::GameObject& body, float degrees);
// The gate (the body's child 0) swings open to (0, 50, 0) over 2 s, and shut to (0, 0, 0)
// over 1 s.
engine::tween::Tween openGate(engine::GameObject& body);
engine::tween::Tween closeGate(engine::GameObject& body);

// Steps the body up by 0.5° a frame (the first step at once) until its X angle reaches
// `limit`, then opens the gate over 2 s and runs `whenOpen` when it is open.
engine::Routine tipToLimit(engine::Ref<engine::GameObject> body, float limit, std::function<void()> whenOpen);

}  // namespace game::dumper
