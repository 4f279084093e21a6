// Replaces the program's global allocation functions with two that the
// including file defines before it includes this header:
//   void* heap_allocate(std::size_t size) noexcept;  // null when refused
//   void heap_release(void* block) noexcept;
// For test and benchmark programs that count or fail allocations. Include
// it in one source file of such a program only.
#pragma once

#include <cstddef>
#include <new>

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
