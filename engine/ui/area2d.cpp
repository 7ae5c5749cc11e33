#include "engine/ui/area2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/detail/enabled_field.h"

namespace engine::ui {
namespace {

// The live areas of one engine and the pairs that overlapped after the last step.
class Areas final : public System {
 public:
  void add(Area2D& area) {
    areas_.emplace_back(area);
    listChanged_ = true;
  }

  void remove(Area2D& area) {
    std::erase_if(areas_, [&](const Ref<Area2D>& a) { return !a || a.get() == &area; });
    std::erase_if(touching_,
                  [&](const Pair& p) { return !p.a || !p.b || p.a.get() == &area || p.b.get() == &area; });
    listChanged_ = true;
  }

  int order() const override { return system_order::kAreas2D; }

  void physicsEvents() override {
    if (std::erase_if(areas_, [](const Ref<Area2D>& a) { return !a; }) > 0) listChanged_ = true;
    if (listChanged_) reindex();
    const std::size_t n = areas_.size();
    // A lone area overlaps nothing, and with no pair touching, nothing begins or ends.
    if (n < 2 && touching_.empty()) return;
    // An area without a rect, or whose left edge is not a number, overlaps nothing; it waits
    // at the front of the sweep.
    {
      // Only while the shapes are read: the listeners told below may move rects and read
      // them again.
      detail::LayoutReadPass pass;
      for (std::size_t i = 0; i < n; ++i) {
        const Rect* rect = rectOf(areas_[i]->gameObject());
        if (rect) shapes_[i] = rect->screenRect();
        swept_[i] = rect && !std::isnan(shapes_[i].x);
        sweepX_[i] = swept_[i] ? shapes_[i].x : -std::numeric_limits<float>::infinity();
      }
    }
    sortByX();

    // Sweep along x: only areas whose x ranges meet are compared. The edges are laid out in
    // sweep order first, so the inner loop reads one run of memory.
    edges_.clear();
    for (std::size_t i : byX_)
      if (swept_[i]) {
        const ScreenRect& r = shapes_[i];
        edges_.push_back({r.x, r.right(), r.y, r.top(), i});
      }
    overlapping_.clear();
    for (std::size_t a = 0; a < edges_.size(); ++a) {
      const Edges& p = edges_[a];
      for (std::size_t b = a + 1; b < edges_.size() && edges_[b].left < p.right; ++b) {
        const Edges& q = edges_[b];
        // The rest of ScreenRect::overlaps, without a branch per edge.
        if (!((p.left < q.right) & (p.bottom < q.top) & (q.bottom < p.top))) continue;
        if (&areas_[p.index]->gameObject() == &areas_[q.index]->gameObject()) continue;
        overlapping_.push_back(key(p.index, q.index));
      }
    }
    // In the order of the area list, as a pass over every pair would find them.
    std::sort(overlapping_.begin(), overlapping_.end());

    // Pairs that still overlap stay in the order they began; the others end.
    ended_.clear();
    began_.clear();
    known_.assign(overlapping_.size(), false);
    std::erase_if(touching_, [&](const Pair& p) {
      if (!p.a || !p.b) return true;  // gone without an exit
      auto at = std::lower_bound(overlapping_.begin(), overlapping_.end(), p.key);
      if (at != overlapping_.end() && *at == p.key) {
        known_[static_cast<std::size_t>(at - overlapping_.begin())] = true;
        return false;
      }
      ended_.push_back(p);
      return true;
    });
    for (std::size_t k = 0; k < overlapping_.size(); ++k) {
      if (known_[k]) continue;
      auto [i, j] = overlapping_[k];
      touching_.push_back({areas_[i], areas_[j], overlapping_[k]});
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
  using Key = std::pair<std::size_t, std::size_t>;  // indices in the area list, smaller first
  static Key key(std::size_t i, std::size_t j) { return i < j ? Key{i, j} : Key{j, i}; }

  struct Pair {
    Ref<Area2D> a, b;
    Key key;  // valid while the area list is unchanged
  };

  // After areas came or went: the per-area buffers take the new length, the touching pairs
  // their new indices, and the sweep order is sorted afresh.
  void reindex() {
    listChanged_ = false;
    const std::size_t n = areas_.size();
    byArea_.clear();
    for (std::size_t i = 0; i < n; ++i) byArea_.push_back({areas_[i].get(), i});
    std::sort(byArea_.begin(), byArea_.end());
    std::erase_if(touching_, [&](Pair& p) {
      std::size_t i = indexOf(p.a.get()), j = indexOf(p.b.get());
      if (i == n || j == n) return true;  // gone without an exit
      p.key = key(i, j);
      return false;
    });
    shapes_.resize(n);
    swept_.resize(n);
    sweepX_.resize(n);
    byX_.resize(n);
    for (std::size_t i = 0; i < n; ++i) byX_[i] = i;
    resortAll_ = true;
  }

  // Areas move little from one step to the next, so last step's order is nearly sorted and
  // an insertion sort finishes in about one pass; a shuffle falls back to a full sort.
  void sortByX() {
    auto less = [&](std::size_t i, std::size_t j) { return sweepX_[i] < sweepX_[j]; };
    if (!resortAll_) {
      const std::size_t budget = 4 * byX_.size() + 16;
      std::size_t shifts = 0;
      for (std::size_t a = 1; a < byX_.size() && shifts <= budget; ++a) {
        const std::size_t moving = byX_[a];
        std::size_t b = a;
        for (; b > 0 && less(moving, byX_[b - 1]); --b, ++shifts) byX_[b] = byX_[b - 1];
        byX_[b] = moving;
      }
      resortAll_ = shifts > budget;
    }
    if (resortAll_) std::sort(byX_.begin(), byX_.end(), less);
    resortAll_ = false;
  }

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

  struct Edges {
    float left, right, bottom, top;
    std::size_t index;
  };

  // Kept between steps so that a step allocates nothing once they have grown.
  std::vector<ScreenRect> shapes_;
  std::vector<Edges> edges_;  // of the swept areas, in sweep order
  std::vector<bool> swept_;
  std::vector<float> sweepX_;  // the sweep's key: the left edge, or -inf when not swept
  std::vector<std::pair<Area2D*, std::size_t>> byArea_;  // sorted, to find an area's index
  std::vector<std::size_t> byX_;  // area indices by left edge, kept from step to step
  bool listChanged_ = true;
  bool resortAll_ = true;
  std::vector<Key> overlapping_;
  std::vector<bool> known_;  // which of overlapping_ were touching already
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
