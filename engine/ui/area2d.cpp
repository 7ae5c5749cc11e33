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
    const std::size_t n = areas_.size();
    shapes_.resize(n);
    byArea_.clear();
    byX_.clear();
    for (std::size_t i = 0; i < n; ++i) {
      Area2D* a = areas_[i].get();
      byArea_.push_back({a, i});
      if (!a->hasShape()) continue;
      shapes_[i] = a->shape();
      byX_.push_back(i);
    }
    std::sort(byArea_.begin(), byArea_.end());

    // Sweep along x: only areas whose x ranges meet are compared.
    std::sort(byX_.begin(), byX_.end(), [&](std::size_t i, std::size_t j) {
      return shapes_[i].x < shapes_[j].x || (shapes_[i].x == shapes_[j].x && i < j);
    });
    overlapping_.clear();
    for (std::size_t a = 0; a < byX_.size(); ++a) {
      const std::size_t i = byX_[a];
      for (std::size_t b = a + 1; b < byX_.size() && shapes_[byX_[b]].x < shapes_[i].right(); ++b) {
        const std::size_t j = byX_[b];
        if (!shapes_[i].overlaps(shapes_[j]) || &areas_[i]->gameObject() == &areas_[j]->gameObject()) continue;
        overlapping_.push_back(key(i, j));
      }
    }
    // In the order of the area list, as a pass over every pair would find them.
    std::sort(overlapping_.begin(), overlapping_.end());
    auto overlapsNow = [&](std::size_t i, std::size_t j) {
      return std::binary_search(overlapping_.begin(), overlapping_.end(), key(i, j));
    };

    ended_.clear();
    began_.clear();
    known_.clear();
    std::erase_if(touching_, [&](const Pair& p) {
      std::size_t i = indexOf(p.a.get()), j = indexOf(p.b.get());
      if (i == n || j == n) return true;  // gone without an exit
      if (overlapsNow(i, j)) {
        known_.push_back(key(i, j));
        return false;
      }
      ended_.push_back(p);
      return true;
    });
    std::sort(known_.begin(), known_.end());
    for (auto [i, j] : overlapping_) {
      if (std::binary_search(known_.begin(), known_.end(), Key{i, j})) continue;
      touching_.push_back({areas_[i], areas_[j]});
      began_.push_back(touching_.back());
    }

    for (auto& p : ended_) {
      tell(p.a, p.b, false);
      tell(p.b, p.a, false);
    }
    for (auto& p : began_) {
      tell(p.a, p.b, true);
      tell(p.b, p.a, true);
    }
  }

 private:
  struct Pair {
    Ref<Area2D> a, b;
  };

  using Key = std::pair<std::size_t, std::size_t>;
  static Key key(std::size_t i, std::size_t j) { return i < j ? Key{i, j} : Key{j, i}; }

  std::size_t indexOf(const Area2D* a) const {
    auto it = std::lower_bound(byArea_.begin(), byArea_.end(), std::pair<Area2D*, std::size_t>{const_cast<Area2D*>(a), 0});
    return it != byArea_.end() && it->first == a ? it->second : areas_.size();
  }

  // Every component of `to`'s object hears about `other`, as long as both still stand.
  void tell(const Ref<Area2D>& to, const Ref<Area2D>& other, bool enter) {
    if (!to || !other) return;
    listeners_.clear();
    for (auto& c : to->gameObject().components()) listeners_.emplace_back(c.get());
    Engine& engine = Engine::current();
    for (auto& listener : listeners_) {
      if (!listener || !to || !other || !to->isActiveAndEnabled() || !other->isActiveAndEnabled()) continue;
      Component* c = listener.get();
      if (enter)
        engine.guard(c, "onAreaEnter2D", [&] { c->onAreaEnter2D(*other); });
      else
        engine.guard(c, "onAreaExit2D", [&] { c->onAreaExit2D(*other); });
    }
  }

  // Kept between steps so that a step allocates nothing once they have grown.
  std::vector<ScreenRect> shapes_;
  std::vector<std::pair<Area2D*, std::size_t>> byArea_;  // sorted, to find an area's index
  std::vector<std::size_t> byX_;
  std::vector<Key> overlapping_, known_;
  std::vector<Pair> ended_, began_;
  std::vector<Ref<Component>> listeners_;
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
