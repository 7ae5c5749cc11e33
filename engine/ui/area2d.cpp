#include "engine/ui/area2d.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/detail/enabled_field.h"

namespace engine::ui {
namespace {

// The live areas of one engine and the pairs that overlapped after the last step.
class Areas final : public System {
 public:
  void add(Area2D& area) { areas_.emplace_back(area); }

  void remove(Area2D& area) {
    std::erase_if(areas_, [&](const Ref<Area2D>& a) { return !a || a.get() == &area; });
    std::erase_if(touching_,
                  [&](const Pair& p) { return !p.a || !p.b || p.a.get() == &area || p.b.get() == &area; });
  }

  int order() const override { return system_order::kAreas2D; }

  void physicsEvents() override {
    std::erase_if(areas_, [](const Ref<Area2D>& a) { return !a; });
    std::vector<ScreenRect> shapes;
    std::vector<bool> shaped;
    for (auto& a : areas_) {
      shaped.push_back(a->hasShape());
      shapes.push_back(shaped.back() ? a->shape() : ScreenRect{});
    }
    auto overlapping = [&](std::size_t i, std::size_t j) {
      return shaped[i] && shaped[j] && shapes[i].overlaps(shapes[j]);
    };
    auto indexOf = [&](const Area2D* a) {
      return static_cast<std::size_t>(std::find(areas_.begin(), areas_.end(), a) - areas_.begin());
    };

    std::vector<Pair> ended, began;
    std::erase_if(touching_, [&](const Pair& p) {
      std::size_t i = indexOf(p.a.get()), j = indexOf(p.b.get());
      if (i == areas_.size() || j == areas_.size()) return true;  // gone without an exit
      if (overlapping(i, j)) return false;
      ended.push_back(p);
      return true;
    });
    for (std::size_t i = 0; i < areas_.size(); ++i)
      for (std::size_t j = i + 1; j < areas_.size(); ++j) {
        if (!overlapping(i, j) || &areas_[i]->gameObject() == &areas_[j]->gameObject()) continue;
        bool known = std::any_of(touching_.begin(), touching_.end(), [&](const Pair& p) {
          return (p.a == areas_[i] && p.b == areas_[j]) || (p.a == areas_[j] && p.b == areas_[i]);
        });
        if (known) continue;
        touching_.push_back({areas_[i], areas_[j]});
        began.push_back(touching_.back());
      }

    for (auto& p : ended) {
      tell(p.a, p.b, false);
      tell(p.b, p.a, false);
    }
    for (auto& p : began) {
      tell(p.a, p.b, true);
      tell(p.b, p.a, true);
    }
  }

 private:
  struct Pair {
    Ref<Area2D> a, b;
  };

  // Every component of `to`'s object hears about `other`, as long as both still stand.
  static void tell(const Ref<Area2D>& to, const Ref<Area2D>& other, bool enter) {
    if (!to || !other) return;
    std::vector<Ref<Component>> listeners;
    for (auto& c : to->gameObject().components()) listeners.emplace_back(c.get());
    Engine& engine = Engine::current();
    for (auto& listener : listeners) {
      if (!listener || !to || !other || !to->isActiveAndEnabled() || !other->isActiveAndEnabled()) continue;
      Component* c = listener.get();
      if (enter)
        engine.guard(c, "onAreaEnter2D", [&] { c->onAreaEnter2D(*other); });
      else
        engine.guard(c, "onAreaExit2D", [&] { c->onAreaExit2D(*other); });
    }
  }

  std::vector<Ref<Area2D>> areas_;
  std::vector<Pair> touching_;
};

}  // namespace

ScreenRect Area2D::shape() const {
  const Rect* rect = rectOf(gameObject());
  return rect ? rect->screenRect() : ScreenRect{};
}

bool Area2D::overlaps(const Area2D& other) const {
  return hasShape() && other.hasShape() && shape().overlaps(other.shape());
}

void Area2D::attachToSystems() { Engine::current().system<Areas>().add(*this); }
void Area2D::detachFromSystems() { Engine::current().system<Areas>().remove(*this); }

void Area2D::describe(TypeBuilder<Area2D>& t) { detail::enabledField(t); }

}  // namespace engine::ui
