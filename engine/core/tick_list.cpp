#include "engine/core/tick_list.h"

#include <algorithm>
#include <cassert>

#include "engine/core/game_object.h"

namespace engine::detail {

TickList::TickList(std::uint8_t hook, int index) : hook_(hook), index_(index) {}

TickList::~TickList() = default;

TickList::Block& TickList::newBlock() {
  std::uint32_t id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    id = static_cast<std::uint32_t>(byId_.size());
    byId_.push_back(std::make_unique<Block>());
  }
  Block& b = *byId_[id];
  b.id = id;
  b.dead = 0;
  b.tidy = true;
  b.entries.clear();
  return b;
}

void TickList::freeBlock(Block& b) {
  b.entries.clear();
  b.dead = 0;
  freeIds_.push_back(b.id);
}

void TickList::setSlots(Block& b, std::size_t from) {
  for (std::size_t i = from; i < b.entries.size(); ++i)
    if (Component* c = b.entries[i].live()) c->listSlot_[index_] = (b.id << kIndexBits) | static_cast<std::uint32_t>(i);
}

void TickList::remove(std::uint32_t slot) {
  Block& b = *byId_[slot >> kIndexBits];
  b.entries[slot & (kCapacity - 1)].markRemoved();
  ++b.dead;
  --live_;
  if (b.tidy) {
    b.tidy = false;
    untidy_.push_back(&b);
  }
}

void TickList::tidyUp() {
  // A removed entry costs a pass next to nothing, so a block is compacted only once most of
  // it is gone, and freed when all of it is.
  bool emptied = false;
  for (Block* b : untidy_) {
    b->tidy = true;
    if (b->dead == b->entries.size()) {
      emptied = true;
    } else if (b->dead * 4 >= b->entries.size() * 3) {
      compact(*b);
    }
  }
  untidy_.clear();
  if (emptied) {
    std::erase_if(order_, [this](Block* b) {
      if (b->dead != b->entries.size()) return false;
      freeBlock(*b);
      return true;
    });
  }
}

void TickList::compact(Block& b) {
  std::size_t w = 0;
  for (const Entry& e : b.entries)
    if (e.live()) b.entries[w++] = e;
  b.entries.resize(w);
  b.dead = 0;
  setSlots(b, 0);
}

void TickList::catchUp() {
  inserts_.clear();
  const auto bit = static_cast<std::uint8_t>(~hook_);
  for (Component* c : queued_) {
    c->listQueued_ &= bit;
    std::uint32_t& slot = c->listSlot_[index_];
    if (slot != kUnlisted && (!c->ticking_ || (c->listMoved_ & hook_))) {
      remove(slot);
      slot = kUnlisted;
    }
    c->listMoved_ &= bit;
    if (c->ticking_ && slot == kUnlisted) {
      inserts_.push_back({c->owner_->order_, c});
      slot = 0;  // claimed; the merge writes the real slot
    }
  }
  queued_.clear();
  tidyUp();
  if (keysStale_) {
    repack();
    keysStale_ = false;
  }
  insertAll();
  // Blocks left mostly empty by removals cost the walk more than their entries do.
  if (order_.size() > 2 + live_ / (kCapacity / 8)) repack();
}

void TickList::insertAll() {
  if (inserts_.empty()) return;
  // Components usually start in the order they were made, which is mostly list order.
  if (!std::is_sorted(inserts_.begin(), inserts_.end(), less)) std::sort(inserts_.begin(), inserts_.end(), less);
  std::size_t i = 0, n = inserts_.size();
  if (order_.empty()) {
    order_.push_back(&newBlock());
    mergeInto(0, inserts_.data(), inserts_.data() + n);
    i = n;
  }
  while (i < n) {
    // The last block that starts at or before the entry, else the first.
    auto it = std::upper_bound(order_.begin(), order_.end(), inserts_[i],
                               [](const Entry& e, const Block* b) { return less(e, b->entries.front()); });
    std::size_t at = it == order_.begin() ? 0 : static_cast<std::size_t>(it - order_.begin()) - 1;
    std::size_t j = i + 1;
    if (at + 1 < order_.size()) {
      const Entry& next = order_[at + 1]->entries.front();
      while (j < n && less(inserts_[j], next)) ++j;
    } else {
      j = n;
    }
    mergeInto(at, inserts_.data() + i, inserts_.data() + j);
    i = j;
  }
  inserts_.clear();
}

void TickList::mergeInto(std::size_t at, const Entry* first, const Entry* last) {
  Block& b = *order_[at];
  const std::size_t added = static_cast<std::size_t>(last - first);
  live_ += added;
  std::vector<Entry>& entries = b.entries;
  const std::size_t old = entries.size();
  // Entries up to the first one after the first insertion keep their slots.
  std::size_t keep = old;
  if (old && less(*first, entries.back()))
    keep = static_cast<std::size_t>(std::upper_bound(entries.begin(), entries.end(), *first, less) - entries.begin());
  if (keep == old && old + added > kCapacity && old >= kFill && added <= kFill) {
    // Objects made one after another land after the last entry of a full block: a block of
    // their own spares moving the full one.
    Block& fresh = newBlock();
    fresh.entries.assign(first, last);
    setSlots(fresh, 0);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at) + 1, &fresh);
    return;
  }
  if (old + added <= kCapacity) {
    // Merge from the back, in place; removed entries stay until the block is compacted.
    entries.resize(old + added);
    std::size_t r = old, w = old + added;
    const Entry* n = last;
    while (n != first) {
      if (r > keep && less(n[-1], entries[r - 1])) {
        entries[--w] = entries[--r];
      } else {
        entries[--w] = *--n;
      }
    }
    setSlots(b, keep);
    return;
  }
  // Split into blocks filled to kFill, so the next insertions nearby do not split again.
  // What follows the last inserted entry becomes a block of its own: the next batch made at
  // the same place (pieces made frame after frame under one parent) then lands at the end
  // of a block and moves no entry.
  merged_.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep));
  std::size_t cut = 0;  // just past the last inserted entry
  for (std::size_t k = keep; k < old || first != last;) {
    if (first != last && (k == old || less(*first, entries[k]))) {
      merged_.push_back(*first++);
      cut = merged_.size();
    } else {
      if (entries[k].live()) merged_.push_back(entries[k]);
      ++k;
    }
  }
  const std::size_t parts = (cut + kFill - 1) / kFill;
  const std::size_t each = (cut + parts - 1) / parts;
  std::size_t placed = at + 1;
  auto fill = [&](Block& into, std::size_t from, std::size_t to, std::size_t fromSlot) {
    into.entries.assign(merged_.begin() + static_cast<std::ptrdiff_t>(from),
                        merged_.begin() + static_cast<std::ptrdiff_t>(to));
    // Removed entries before `keep` come along; each block counts its own.
    into.dead = static_cast<std::uint32_t>(
        std::count_if(into.entries.begin(), into.entries.end(), [](const Entry& e) { return !e.live(); }));
    setSlots(into, fromSlot);
    if (&into != &b) order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(placed++), &into);
  };
  for (std::size_t p = 0, from = 0; p < parts; ++p, from += each) fill(p == 0 ? b : newBlock(), from, std::min(cut, from + each), p == 0 ? keep : 0);
  if (cut < merged_.size()) fill(newBlock(), cut, merged_.size(), 0);
}

void TickList::repack() {
  merged_.clear();
  for (Block* b : order_) {
    for (const Entry& e : b->entries)
      if (Component* c = e.live()) merged_.push_back({c->owner_->order_, c});
    freeBlock(*b);
  }
  order_.clear();
  // Relabelling keeps the order, and moved entries are out before this runs.
  assert(std::is_sorted(merged_.begin(), merged_.end(), less));
  for (std::size_t from = 0; from < merged_.size(); from += kFill) {
    Block& b = newBlock();
    std::size_t to = std::min(merged_.size(), from + kFill);
    b.entries.assign(merged_.begin() + static_cast<std::ptrdiff_t>(from),
                     merged_.begin() + static_cast<std::ptrdiff_t>(to));
    setSlots(b, 0);
    order_.push_back(&b);
  }
}

std::vector<Component*> TickList::contents() const {
  std::vector<Component*> out;
  forEach([&](Component* c) { out.push_back(c); });
  return out;
}

}  // namespace engine::detail
