// Base of everything a Ref can point at, and the Ref itself.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/detail/object_pool.h"

namespace engine {

// Thrown when game code dereferences a Ref that is empty or whose target was destroyed.
// The engine catches it at the hook boundary and writes an error line.
class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
// Objects and their lives come from per-thread free lists by size (detail/object_pool.h):
// scenes make and destroy many of a few sizes every frame, and a free list takes and hands
// back memory in a few instructions, keeping objects of one size close together.

// For the small lists objects keep (an object's components): taken from the same free lists.
template <class T>
struct ObjectAllocator {
  using value_type = T;
  ObjectAllocator() = default;
  template <class U>
  ObjectAllocator(const ObjectAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateObject(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freeObject(p, n * sizeof(T)); }
  friend bool operator==(const ObjectAllocator&, const ObjectAllocator&) { return true; }
};

// Shared by an object and every Ref to it; outlives the object while Refs remain.
// Main thread only, so the count is not atomic.
struct Life {
  int refs = 1;
  bool alive = true;
  void retain() { ++refs; }
  void release() {
    if (--refs == 0) delete this;
  }
  static void* operator new(std::size_t size) { return allocateObject(size); }
  static void operator delete(void* p, std::size_t size) noexcept { freeObject(p, size); }
};
}  // namespace detail

// GameObjects and Components. Not copyable: Refs track the object's identity.
class Object {
 public:
  Object() : life_(new detail::Life) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    life_->alive = false;
    life_->release();
  }

  // False once the object is destroyed, even while its memory waits to be reclaimed.
  bool alive() const { return life_->alive; }

  static void* operator new(std::size_t size) { return detail::allocateObject(size); }
  static void operator delete(void* p, std::size_t size) noexcept { detail::freeObject(p, size); }
  // Over-aligned types keep the global allocator's aligned forms.
  static void* operator new(std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
  // The unsized global form: clang before 16 declares the sized ones only on request.
  static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ::operator delete(p, a); }

 protected:
  void markDead() { life_->alive = false; }

 private:
  template <class T>
  friend class Ref;
  detail::Life* life_;
};

std::string demangledTypeName(const std::type_info& type);

namespace detail {
// Out of line and cold, so that every Ref dereference inlines to a test and a load.
[[noreturn, gnu::cold]] void throwMissingReference(const std::type_info& type, bool destroyed);
}  // namespace detail

// Weak, checked handle to an Object. Converts to false once its target is destroyed;
// dereferencing an empty or dead Ref throws MissingReference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target), life_(target ? static_cast<const Object*>(target)->life_ : nullptr) {
    if (life_) life_->retain();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}
  Ref(const Ref& o) : ptr_(o.ptr_), life_(o.life_) {
    if (life_) life_->retain();
  }
  Ref(Ref&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), life_(std::exchange(o.life_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(life_, o.life_);
    return *this;
  }
  ~Ref() {
    if (life_) life_->release();
  }

  explicit operator bool() const { return life_ && life_->alive; }
  // The target, or nullptr when empty or destroyed.
  T* get() const { return *this ? ptr_ : nullptr; }
  T& operator*() const { return checked(); }
  T* operator->() const { return &checked(); }
  void reset() { *this = Ref(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T& checked() const {
    if (!*this) [[unlikely]]
      detail::throwMissingReference(typeid(T), life_ != nullptr);
    return *ptr_;
  }
  T* ptr_ = nullptr;
  detail::Life* life_ = nullptr;
};

}  // namespace engine
