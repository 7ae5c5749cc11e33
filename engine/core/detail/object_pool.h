// The free lists objects and their lives come from, by size. Inline: every object made or
// reclaimed passes through here, most of them with a size known where they are made.
#pragma once

#include <cstddef>
#include <new>

namespace engine::detail {

// Sizes are served in steps of kObjectGrain up to kLargestPooled; larger ones go to the
// global heap.
inline constexpr std::size_t kObjectGrain = 16;
inline constexpr std::size_t kLargestPooled = 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPooled = false;  // the sanitizers watch every allocation themselves
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif

struct FreeNode {
  FreeNode* next;
};

// Slabs are never handed back: an object may be freed on another thread than the one that
// made it, so a pool's memory must outlive its thread. What a scene once needed it keeps.
// Freed memory is handed out again first in, first out: objects destroyed in order (a scene,
// a batch of pieces) come back in the same address order, and a walk over them in order of
// creation reads memory forwards.
struct SizeClass {
  FreeNode* head = nullptr;
  FreeNode* tail = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t slab = 0;  // bytes of the last slab
};
struct ObjectPool {
  SizeClass classes[kLargestPooled / kObjectGrain + 1];
};
// Per thread, so taking and handing back need no lock.
inline thread_local ObjectPool t_objectPool;

// Carves `bytes` from the size's slab, starting a new slab when it is used up.
void* allocateFromSlab(SizeClass& c, std::size_t bytes);

inline void* allocateObject(std::size_t size) {
  if (!kPooled || size > kLargestPooled) return ::operator new(size);
  const std::size_t k = (size + kObjectGrain - 1) / kObjectGrain;
  SizeClass& c = t_objectPool.classes[k];
  if (FreeNode* n = c.head) [[likely]] {
    c.head = n->next;
    // The next node of the list is touched by the next object of this size made, soon in a
    // scene build; freed memory is seldom still in the cache.
    if (c.head) __builtin_prefetch(c.head, 1);
    else c.tail = nullptr;
    return n;
  }
  return allocateFromSlab(c, k * kObjectGrain);
}

inline void freeObject(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size > kLargestPooled) return ::operator delete(p);
  SizeClass& c = t_objectPool.classes[(size + kObjectGrain - 1) / kObjectGrain];
  auto* n = static_cast<FreeNode*>(p);
  n->next = nullptr;
  (c.tail ? c.tail->next : c.head) = n;
  c.tail = n;
}

}  // namespace engine::detail
