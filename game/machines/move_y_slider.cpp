/*
 * Supplies the rule for a slide along local X, whatever the class name says; inherited code does
 * the moving.
 */
#include "game/machines/move_y_slider.h"

namespace game {

namespace {
const JointRule kAlongX{.moves = JointRule::Quantity::LocalPositionX,
                        .sounds = {&SoundController::craneArmWorking, nullptr, &SoundController::craneArmWorking}};
}  // namespace

moveYSlider::moveYSlider() : TravelJoint(kAlongX) {}

}  // namespace game
