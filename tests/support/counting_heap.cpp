#include "support/counting_heap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quelp::testing {

HeapCounter heap_counter;

}  // namespace quelp::testing

namespace {

using quelp::testing::heap_counter;

// Each block carries a header, so that a delete knows whether the block was
// counted and how large it was.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  bool counted;
};

// Null when refused.
void* heap_allocate(std::size_t size) noexcept {
  const bool counted = heap_counter.on && heap_counter.paused == 0;
  if (counted) {
    if (++heap_counter.allocations == heap_counter.fail_at) {
      heap_counter.failed = true;
      return nullptr;
    }
    heap_counter.bytes += size;
  }
  void* block = std::malloc(sizeof(Header) + size);
  if (block == nullptr) return nullptr;
  auto* header = static_cast<Header*>(block);
  header->size = size;
  header->counted = counted;
  if (counted) {
    ++heap_counter.live_blocks;
    heap_counter.live_bytes += static_cast<std::int64_t>(size);
    heap_counter.peak_bytes =
        std::max(heap_counter.peak_bytes, heap_counter.live_bytes);
  }
  return header + 1;
}

void heap_release(void* memory) noexcept {
  if (memory == nullptr) return;
  Header* header = static_cast<Header*>(memory) - 1;
  if (header->counted) {
    --heap_counter.live_blocks;
    heap_counter.live_bytes -= static_cast<std::int64_t>(header->size);
  }
  std::free(header);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = heap_allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return heap_allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return heap_allocate(size);
}
void operator delete(void* block) noexcept { heap_release(block); }
void operator delete[](void* block) noexcept { heap_release(block); }
void operator delete(void* block, std::size_t) noexcept { heap_release(block); }
void operator delete[](void* block, std::size_t) noexcept {
  heap_release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  heap_release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  heap_release(block);
}
