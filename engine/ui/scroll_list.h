// A horizontal list: dragging moves the object's children sideways, and letting go slides
// the child nearest the list's centre to the centre, over `snapSeconds` of real time (the
// list works while the game is frozen). Children are placed by their Rects.
#pragma once

#include "engine/core/describe.h"
#include "engine/ui/pointer_target.h"

namespace engine::ui {

class ScrollList final : public PointerTarget {
 public:
  float snapSeconds = 0.2f;  // 0 snaps at once

  bool dragging() const { return dragging_; }
  bool snapping() const { return snapLeft_ != 0; }
  // Index among the children of the active child whose centre is nearest the list's
  // centre; -1 when there is none.
  int nearestChild() const;

  bool takesDrag() const override { return true; }
  void pointerPressed(const PointerEvent& e) override;
  void pointerDragged(const PointerEvent& e) override;
  void pointerReleased(const PointerEvent& e, bool over) override;
  void onUpdate() override;
  void onDisable() override;

  static void describe(TypeBuilder<ScrollList>& t);

 private:
  // Moves every child with a Rect by `pixels` sideways.
  void shift(float pixels);
  void startSnap();

  bool dragging_ = false;
  float snapLeft_ = 0;   // pixels still to move
  float snapTotal_ = 0;  // pixels of the whole snap
  double snapElapsed_ = 0;
};

}  // namespace engine::ui
