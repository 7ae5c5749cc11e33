// The components one frame hook is called on, in hierarchy pre-order, kept up to date by
// what changed: making, destroying or moving objects costs in proportion to them, never
// to the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace engine::detail {

class TickList {
 public:
  // `hook` is the list's bit in Component::hookMask_ (kUpdate, kLateUpdate, kPhysicsStep).
  TickList(std::uint8_t hook, int index);
  ~TickList();
  TickList(const TickList&) = delete;
  TickList& operator=(const TickList&) = delete;

  // `c` began or stopped ticking; the list catches up in the next settle().
  void touch(Component& c) {
    if (!(c.hookMask_ & hook_) || (c.listQueued_ & hook_)) return;
    c.listQueued_ |= hook_;
    queued_.push_back(&c);
  }
  // The object of `c` took a new place in the hierarchy: its entry, if it has one, moves.
  void moved(Component& c) {
    if (c.listSlot_[index_] == kUnlisted) return;
    c.listMoved_ |= hook_;
    touch(c);
  }
  // `c` is destroyed: its entry goes at once, so the list never names it once its memory is
  // reclaimed. Safe during a pass: only the entry is cleared, the list keeps its shape.
  void dropDestroyed(Component& c) {
    std::uint32_t& slot = c.listSlot_[index_];
    if (slot == kUnlisted) return;
    remove(slot);
    slot = kUnlisted;
  }
  // Every object of a scene has new order keys (their order is kept).
  void keysChanged() { keysStale_ = true; }

  // Brings the list up to date: afterwards it holds exactly the ticking components with
  // this hook, in order. Never called while the list is walked, so a pass sees the list
  // as it was when the pass began; what changes during a pass takes effect at the next.
  void settle() {
    // Called several times a frame, and most frames nothing changed: that test stays inline.
    if (!queued_.empty() || !untidy_.empty() || keysStale_) catchUp();
  }

  // Calls `f` with each listed component in order. Components that stopped ticking since
  // the last settle are still passed; the caller checks.
  template <class F>
  void forEach(F&& f) const {
    // Components lie apart in memory: fetching a few ahead hides the wait for each.
    constexpr std::size_t kAhead = 8;
    for (const Block* b : order_) {
      const Entry* e = b->entries.data();
      for (std::size_t i = 0, n = b->entries.size(); i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(reinterpret_cast<const void*>(e[i + kAhead].ref));
        if (Component* c = e[i].live()) f(c);
      }
    }
  }

  // Listed components in order, stopped ones included (tests).
  std::vector<Component*> contents() const;

 private:
  static constexpr std::uint32_t kUnlisted = Component::kUnlisted;
  // Entries per block: an entry's slot is its block id and its index in the block.
  static constexpr std::uint32_t kIndexBits = 8;
  static constexpr std::uint32_t kCapacity = 1u << kIndexBits;
  static constexpr std::uint32_t kFill = kCapacity * 3 / 4;  // after a split or a repack

  // The order key of the component's object when it was listed, and the component; a
  // removed entry keeps the key and the component's place among its object's components
  // (a block stays sorted, and an entry made for a sibling component still finds its place
  // next to it), with the low bit set.
  struct Entry {
    Entry() = default;
    Entry(std::uint64_t k, Component* c) : key(k), ref(reinterpret_cast<std::uintptr_t>(c)) {}
    std::uint64_t key;
    std::uintptr_t ref;
    // The component, or nullptr for a removed entry.
    Component* live() const { return ref & 1 ? nullptr : reinterpret_cast<Component*>(ref); }
    std::uint32_t sequence() const {
      return ref & 1 ? static_cast<std::uint32_t>(ref >> 1) : reinterpret_cast<Component*>(ref)->sequence_;
    }
    void markRemoved() { ref = (std::uintptr_t{sequence()} << 1) | 1; }
  };
  struct Block {
    std::vector<Entry> entries;
    std::uint32_t id = 0;
    std::uint32_t dead = 0;
    bool tidy = true;  // not waiting in untidy_
  };

  static bool less(const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.sequence() < b.sequence();
  }
  void catchUp();
  Block& newBlock();
  void freeBlock(Block& b);
  void remove(std::uint32_t slot);
  void compact(Block& b);
  void tidyUp();
  void setSlots(Block& b, std::size_t from);
  void insertAll();
  void mergeInto(std::size_t at, const Entry* first, const Entry* last);
  void repack();

  std::uint8_t hook_;
  int index_;
  std::vector<Block*> order_;                  // blocks in list order
  std::vector<std::unique_ptr<Block>> byId_;   // owner of every block, by id
  std::vector<std::uint32_t> freeIds_;
  std::vector<Component*> queued_;
  std::vector<Entry> inserts_;                 // scratch for settle()
  std::vector<Entry> merged_;                  // scratch for mergeInto()
  std::size_t live_ = 0;
  std::vector<Block*> untidy_;                 // blocks that lost entries since the last settle
  bool keysStale_ = false;
};

}  // namespace engine::detail
