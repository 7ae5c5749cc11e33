// The family of slider-driven joints. Each joint's object carries one controller that moves
// that object and nothing else. The slider acts like a spring-loaded lever: while held, the
// joint steps whenever the value has moved away from the last value acted on (`preValue`),
// in the direction of that change, and on every physics step while the slider is held
// against either end (the ends report their exact values). Release centres the slider and
// leaves the joint where it is.
//
// The members share this one rule and differ only in the data of their `JointRule`: what
// they move, whether the slider's value scales the step, how they are limited and which
// sounds they play. Their fields keep their own scene names, so each member adds those.
#pragma once

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/ui/slider.h"
#include "game/audio/sound_controller.h"

namespace game {

// Sound handling of a member, as pointers into SoundController; null means "none".
struct JointSounds {
  using Source = SoundController::SourceRef SoundController::*;
  Source whileStepping = nullptr;  // started on a step when not already playing
  Source onPress = nullptr;        // played from its start on every press
  Source onRelease = nullptr;      // stopped on release
};

struct JointRule {
  enum class Quantity { LocalEulerX, LocalEulerY, WorldEulerY, LocalPositionX, LocalPositionY };
  Quantity moves = Quantity::LocalEulerX;
  // The arms: the slider's value scales the step, so a value of 0 moves nothing and a
  // negative value turns the joint against the case's direction.
  bool scaledByValue = false;
  // The rotating members skip their physics-step call while the slider is missing; the
  // others let the missing slider end the step with an error line.
  bool stepsOnlyWithSlider = false;
  // Members whose sounds depend on their object's name ("Picker", "Bone"): `named` applies
  // to an object of that name, `sounds` to every other.
  const char* specialName = nullptr;
  JointSounds named;
  JointSounds sounds;
};

class SliderJoint : public engine::Component {
 public:
  // The slider value last acted on; only steps taken change it.
  float preValue = 0;
  // The slider is being held.
  bool isPointerDown = false;

  // Wired to the slider's press and release.
  void OnPointerDown();
  void OnPointerUp();
  // One motion step for the slider value `mov`; the physics step calls it while held.
  void OnSliderMove(float mov);

  void onStart() override;
  void onPhysicsStep() override;

 protected:
  explicit SliderJoint(const JointRule& rule) : rule_(rule) {}

  // The member's own fields under their scene names.
  virtual engine::Ref<engine::ui::Slider> drivingSlider() const = 0;
  // Degrees or local units per second (per unit of slider value for the arms).
  virtual float speed() const = 0;
  // Angle limits (ClampAngle) or position limits (tested before the step); unused by a
  // member that moves without limits.
  virtual float lowLimit() const { return 0; }
  virtual float highLimit() const { return 0; }

  // Fields and methods every member shows, after its own fields.
  template <class T>
  static void describeCommon(engine::TypeBuilder<T>& t, bool pointerDownFirst) {
    // Explicit arguments: the members are the base's, which deduction would not convert.
    if (pointerDownFirst) t.template field<bool>("isPointerDown", &T::isPointerDown).template field<float>("preValue", &T::preValue);
    else t.template field<float>("preValue", &T::preValue).template field<bool>("isPointerDown", &T::isPointerDown);
    t.method("OnPointerDown", &T::OnPointerDown)
        .method("OnPointerUp", &T::OnPointerUp)
        .template method<float>("OnSliderMove", &T::OnSliderMove);
  }

 private:
  const JointSounds& sounds() const;
  // Whether a step in `direction` (-1 or +1) may be taken from where the joint is.
  bool allows(int direction) const;
  void take(int direction, float mov);

  const JointRule& rule_;
};

// `rotateArm` and `rotateArm2`: pitch or swing within angle limits.
class ArmJoint : public SliderJoint {
 public:
  int moveSpeed = 20;  // degrees per second per unit of slider value
  // Degrees: the lower limit given as a negative angle (-30 holds at 330), the upper as a
  // positive one.
  float minClampAngle = 0;
  float maxClampAngle = 0;
  engine::Ref<engine::ui::Slider> slider;

  // Angles above 180 are read as negative and held at or above `from` + 360; angles from 0
  // to 180 are held at or below `to`.
  static float ClampAngle(float angle, float from, float to);

 protected:
  using SliderJoint::SliderJoint;
  engine::Ref<engine::ui::Slider> drivingSlider() const override { return slider; }
  float speed() const override { return static_cast<float>(moveSpeed); }
  float lowLimit() const override { return minClampAngle; }
  float highLimit() const override { return maxClampAngle; }

  template <class T>
  static void describeArm(engine::TypeBuilder<T>& t) {
    t.template field<int>("moveSpeed", &T::moveSpeed)
        .template field<float>("minClampAngle", &T::minClampAngle)
        .template field<float>("maxClampAngle", &T::maxClampAngle)
        .template field<engine::Ref<engine::ui::Slider>>("slider", &T::slider);
    describeCommon(t, true);
  }
};

// `moveYSlider` and `lifter`: travel along one local coordinate within position limits.
class TravelJoint : public SliderJoint {
 public:
  float minValue = 0.6f;  // local units
  float maxValue = 2.5f;
  float movSpeed = 5;  // local units per second

 protected:
  using SliderJoint::SliderJoint;
  float speed() const override { return movSpeed; }
  float lowLimit() const override { return minValue; }
  float highLimit() const override { return maxValue; }

  template <class T>
  static void describeTravel(engine::TypeBuilder<T>& t) {
    t.template field<float>("minValue", &T::minValue)
        .template field<float>("maxValue", &T::maxValue)
        .template field<float>("movSpeed", &T::movSpeed);
  }
};

}  // namespace game
