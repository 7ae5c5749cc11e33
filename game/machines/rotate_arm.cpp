/*
 * Supplies the two arm rules, one pitching and one swinging; ArmJoint does the clamping and the
 * slider handling.
 */
#include "game/machines/rotate_arm.h"

namespace game {

namespace {
// With no press sound, an arm pressed but not yet stepping stays silent; the first step starts the
// sound.
constexpr JointSounds kWorking{&SoundController::craneArmWorking, nullptr, &SoundController::craneArmWorking};

const JointRule kPitch{.moves = JointRule::Quantity::LocalEulerX,
                       .scaledByValue = true,
                       .stepsOnlyWithSlider = true,
                       .specialName = "Picker",
                       .named = {nullptr, &SoundController::craneArmPicker, &SoundController::craneArmPicker},
                       .sounds = kWorking};

const JointRule kSwing{.moves = JointRule::Quantity::LocalEulerY,
                       .scaledByValue = true,
                       .stepsOnlyWithSlider = true,
                       .sounds = kWorking};
}  // namespace

rotateArm::rotateArm() : ArmJoint(kPitch) {}
rotateArm2::rotateArm2() : ArmJoint(kSwing) {}

}  // namespace game
