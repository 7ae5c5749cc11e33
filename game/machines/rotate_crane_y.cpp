/*
 * Supplies the rule for turning in world yaw: the slider's value picks only the direction, and no
 * limit is applied.
 */
#include "game/machines/rotate_crane_y.h"

namespace game {

namespace {
const JointRule kSlew{.moves = JointRule::Quantity::WorldEulerY,
                      .stepsOnlyWithSlider = true,
                      .sounds = {&SoundController::craneArmWorking, nullptr, &SoundController::craneArmWorking}};
}  // namespace

rotateCraneY::rotateCraneY() : SliderJoint(kSlew) {}

}  // namespace game
