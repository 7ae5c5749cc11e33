/*
 * Turns a held slider into motion of the joint's own object. A press sets a flag that the physics
 * step checks; while it is set, the slider's value is compared with the last one acted on to find
 * a direction, position limits are tested, and the transform is moved. What differs between joints
 * comes from the rule and the virtual accessors.
 */
#include "game/machines/slider_joint.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace game {

namespace {
using Quantity = JointRule::Quantity;

bool isPosition(Quantity q) { return q == Quantity::LocalPositionX || q == Quantity::LocalPositionY; }

engine::audio::Source& source(JointSounds::Source which) { return *((*SoundController::instance).*which); }
}  // namespace

// The null test comes first, so a rule without a special name never reaches the name comparison.
const JointSounds& SliderJoint::sounds() const {
  return rule_.specialName && gameObject().name() == rule_.specialName ? rule_.named : rule_.sounds;
}

void SliderJoint::OnPointerDown() {
  isPointerDown = true;
  if (sounds().onPress) source(sounds().onPress).play();
}

// `preValue` is left alone, so the next press is compared with the last value acted on, not with
// the centre set here.
void SliderJoint::OnPointerUp() {
  if (sounds().onRelease) source(sounds().onRelease).stop();
  isPointerDown = false;
  engine::ui::Slider& s = *drivingSlider();
  s.setValue((s.maxValue + s.minValue) * 0.5f);
}

void SliderJoint::onStart() {
  engine::Ref<engine::ui::Slider> s = drivingSlider();
  if (!s) return;
  s->gameObject().setActive(true);
  // Starts silent and not held, with the slider centred.
  OnPointerUp();
}

void SliderJoint::onPhysicsStep() {
  if (!isPointerDown) return;
  engine::Ref<engine::ui::Slider> s = drivingSlider();
  if (rule_.stepsOnlyWithSlider && !s) return;
  OnSliderMove(s->value());
}

bool SliderJoint::allows(int direction) const {
  if (!isPosition(rule_.moves)) return true;
  // Tested before the step, so the joint may end up to one step past a limit; it is then
  // refused further that way but may step back.
  engine::Vec3 p = transform().localPosition();
  float coordinate = rule_.moves == Quantity::LocalPositionX ? p.x : p.y;
  return direction < 0 ? coordinate >= lowLimit() : coordinate <= highLimit();
}

void SliderJoint::OnSliderMove(float mov) {
  const engine::ui::Slider& s = *drivingSlider();
  // Exact comparisons with the ends: a slider held against an end reports that end's value.
  const bool backward = mov < preValue || mov == s.minValue;
  const bool forward = mov > preValue || mov == s.maxValue;
  int direction = 0;
  // A slider at rest between its ends gives neither direction once its value has been acted on:
  // after a step at 0.7, another 0.7 returns here. A refused step also leaves `preValue`
  // unchanged.
  if (backward && allows(-1)) direction = -1;
  else if (forward && allows(+1)) direction = +1;
  else return;

  if (sounds().whileStepping) {
    engine::audio::Source& sound = source(sounds().whileStepping);
    if (!sound.isPlaying()) sound.play();
  }
  preValue = mov;
  take(direction, mov);
}

void SliderJoint::take(int direction, float mov) {
  const float deltaTime = static_cast<float>(engine::Time::deltaTime());
  // For an arm at speed 20, slider value 0.5 and a 0.02 s step, this gives 0.2 degrees, negated
  // when going backward.
  float step = rule_.scaledByValue ? deltaTime * mov * speed() : deltaTime * speed();
  if (direction < 0) step = -step;
  engine::Transform& t = transform();
  switch (rule_.moves) {
    case Quantity::LocalEulerX:
    case Quantity::LocalEulerY: {
      engine::Vec3 e = t.localEulerAngles();
      float& angle = rule_.moves == Quantity::LocalEulerX ? e.x : e.y;
      angle = ArmJoint::ClampAngle(angle + step, lowLimit(), highLimit());
      t.setLocalEulerAngles(e);
      break;
    }
    case Quantity::WorldEulerY: {
      engine::Vec3 e = t.eulerAngles();
      e.y += step;
      t.setEulerAngles(e);
      break;
    }
    case Quantity::LocalPositionX:
    case Quantity::LocalPositionY: {
      engine::Vec3 p = t.localPosition();
      (rule_.moves == Quantity::LocalPositionX ? p.x : p.y) += step;
      t.setLocalPosition(p);
      break;
    }
  }
}

// With limits -30 and 30, an angle of -5 becomes 355 and stays, 325 is raised to 330, and 45 is
// cut to 30.
float ArmJoint::ClampAngle(float angle, float from, float to) {
  if (angle < 0) angle += 360;
  if (angle > 180) return std::max(angle, from + 360);
  return std::min(angle, to);
}

}  // namespace game
