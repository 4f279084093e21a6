// Owners of the kernel handles that the search opens through `Os`.
#pragma once

#include <utility>

#include "os/os.h"

namespace quelp::os {

// Closes its handle with `Close` when it goes out of scope. `Kind` keeps
// owners of different objects apart.
template <void (Os::*Close)(RawHandle), typename Kind>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Empty, ready for `put()`.
  explicit UniqueHandle(Os& os) : os_(&os) {}
  UniqueHandle(Os& os, RawHandle handle) : os_(&os), handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept
      : os_(other.os_), handle_(std::exchange(other.handle_, RawHandle{})) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      os_ = other.os_;
      handle_ = std::exchange(other.handle_, RawHandle{});
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  [[nodiscard]] RawHandle get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_.valid(); }

  void reset() {
    if (handle_.valid()) {
      (os_->*Close)(std::exchange(handle_, RawHandle{}));
    }
  }

  // Closes the handle held, then hands out the empty slot for a seam call
  // to fill: the seam leaves it null when the call fails.
  [[nodiscard]] RawHandle& put() {
    reset();
    return handle_;
  }

  // Gives the handle up without closing it; the caller closes it.
  [[nodiscard]] RawHandle release() {
    return std::exchange(handle_, RawHandle{});
  }

 private:
  Os* os_ = nullptr;
  RawHandle handle_;
};

using FileHandle = UniqueHandle<&Os::close_handle, struct FileKind>;
using FindHandle = UniqueHandle<&Os::find_close, struct FindKind>;

}  // namespace quelp::os
