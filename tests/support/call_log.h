// The fake volume's record of every seam call, in the order made, and the
// faults scheduled by call number: which call fails with what is decided
// here, before the volume looks at its arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace quelp::testing {

enum class CallKind : std::uint8_t {
  create_file,
  file_information,
  attribute_tag,
  find_first,
  find_next,
  find_close,
  full_path_name,
  write_file,
  close_handle,
  known_folder_path,
  task_mem_free,
  string_length,
  lock_file,
  unlock_file,
  sleep,
  file_attributes,
  read_file_at,
  file_type,
};
inline constexpr std::size_t kCallKindCount = 18;

// One seam call, in the order made.
struct Call {
  std::size_t index = 0;  // position among all calls
  CallKind kind = CallKind::create_file;
  std::size_t kind_index = 0;  // position among calls of this kind
  // The path or pattern handed over; for handle calls the path the handle
  // was opened with.
  std::u16string path;
  // The Win32 error (0: success), or the HRESULT for known_folder_path.
  std::uint32_t result = 0;
  bool injected = false;  // a scheduled fault decided the result
};

class CallLog {
 public:
  // Decides the result of a call before the volume does: a nonzero error
  // fails it. Calls that cannot fail (closes, frees, lstrlenW) ignore it;
  // calls that a scheduled fault already decided do not reach it. It may
  // throw std::bad_alloc to exhaust memory inside a call.
  using FaultHook = std::function<os::Win32Error(const Call&)>;

  // The call number `index` of all calls, or of one kind, fails.
  void fail_call(std::size_t index, os::Win32Error error);
  void fail_call(CallKind kind, std::size_t index, os::Win32Error error);
  void set_fault_hook(FaultHook hook) { hook_ = std::move(hook); }

  // Logs a call; returns its index and the error a fault scheduled for it.
  std::pair<std::size_t, os::Win32Error> enter(CallKind kind,
                                               std::u16string path);
  // Records the call's result and hands it back.
  os::Win32Error leave(std::size_t call, os::Win32Error result);
  [[nodiscard]] Call& operator[](std::size_t call) { return calls_[call]; }

  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  [[nodiscard]] std::size_t count(CallKind kind) const {
    return counts_[static_cast<std::size_t>(kind)];
  }

 private:
  struct ScheduledFault {
    std::optional<CallKind> kind;
    std::size_t index = 0;
    os::Win32Error error = os::kErrorSuccess;
  };

  std::vector<ScheduledFault> scheduled_;
  FaultHook hook_;
  std::vector<Call> calls_;
  std::array<std::size_t, kCallKindCount> counts_{};
};

}  // namespace quelp::testing
