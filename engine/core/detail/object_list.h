// An object's children or a scene's roots, in order. Taking one out moves the shorter side,
// so the first and the last leave in constant time: pieces made under one parent and
// destroyed in the order they were made leave from the front.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class GameObject;
}

namespace engine::detail {

class ObjectList {
 public:
  using value_type = GameObject*;
  using iterator = GameObject**;
  using const_iterator = GameObject* const*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  iterator begin() { return slots_.data() + head_; }
  iterator end() { return slots_.data() + slots_.size(); }
  const_iterator begin() const { return slots_.data() + head_; }
  const_iterator end() const { return slots_.data() + slots_.size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  std::size_t size() const { return slots_.size() - head_; }
  bool empty() const { return slots_.size() == head_; }
  GameObject* operator[](std::size_t i) const { return slots_[head_ + i]; }
  GameObject* at(std::size_t i) const {
    if (i >= size()) [[unlikely]]
      outOfRange(i, size());
    return slots_[head_ + i];
  }
  GameObject* back() const { return slots_.back(); }

  void push_back(GameObject* o) {
    // Room for a few at once: a scene's build gives most parents several children, one
    // after another, and growing one by one would move the list at the second and fourth.
    if (slots_.capacity() == 0) slots_.reserve(kFirstRoom);
    // The room freed at the front is used again before the list grows.
    if (head_ && slots_.size() == slots_.capacity()) {
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    slots_.push_back(o);
  }
  // Returns the position of the element that followed.
  iterator erase(iterator at) {
    const auto i = static_cast<std::size_t>(at - begin());
    if (i < size() / 2) {
      std::move_backward(begin(), at, at + 1);
      ++head_;
    } else {
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(head_ + i));
    }
    return begin() + i;
  }
  void clear() {
    slots_.clear();
    head_ = 0;
  }
  void swap(ObjectList& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(head_, other.head_);
  }

 private:
  static constexpr std::size_t kFirstRoom = 4;
  // Out of line, so that at() inlines to a test and a load.
  [[noreturn, gnu::cold, gnu::noinline]] static void outOfRange(std::size_t i, std::size_t size) {
    throw std::out_of_range("child index " + std::to_string(i) + " of " + std::to_string(size));
  }
  // From the objects' free lists: a level's build and teardown make and free a list for
  // every parent, and the heap took longer over them than over anything else they did.
  std::vector<GameObject*, ObjectAllocator<GameObject*>> slots_;  // the first head_ are free
  std::size_t head_ = 0;
};

}  // namespace engine::detail
