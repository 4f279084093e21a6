// Processes of the Windows tests' own: a kernel handle's owner, and this
// test program run again as a child for a test that needs several processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelp::wintest {

// Closes a kernel handle (a mutex, a semaphore, a process) at scope exit.
class KernelHandle {
 public:
  explicit KernelHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~KernelHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  KernelHandle(KernelHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  KernelHandle& operator=(KernelHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// This test program in a process of its own, with only `test` ("Suite.Name")
// selected and `environment` set for it alone: the test tells from those
// variables that it runs as the child. A child still running when the
// object goes is ended.
class ChildRun {
 public:
  ChildRun(std::wstring_view test, const Environment& environment);
  ~ChildRun();
  ChildRun(ChildRun&&) noexcept = default;
  ChildRun& operator=(ChildRun&&) noexcept = default;

  [[nodiscard]] bool started() const { return process_.valid(); }
  // Its exit code once it has ended within `milliseconds`, else none.
  [[nodiscard]] std::optional<DWORD> exit_code(DWORD milliseconds);

 private:
  KernelHandle process_;
};

// Waits for each child to end with 0, and adds up the numbers they wrote,
// child i to the file sums[i], which is removed then. A child that fails,
// hangs or writes no number fails the running test.
std::int64_t sum_of_children(std::vector<ChildRun>& children,
                             const std::vector<std::wstring>& sums);

}  // namespace quelp::wintest
