#include "support/call_log.h"

#include <algorithm>

namespace quelp::testing {
namespace {

static_assert(static_cast<std::size_t>(CallKind::file_type) + 1 ==
              kCallKindCount);

// UnlockFileEx fails only for a range the handle has not locked, which the
// volume reports as misuse instead.
bool can_fail(CallKind kind) {
  return kind != CallKind::find_close && kind != CallKind::close_handle &&
         kind != CallKind::task_mem_free && kind != CallKind::string_length &&
         kind != CallKind::unlock_file && kind != CallKind::sleep;
}

}  // namespace

void CallLog::fail_call(std::size_t index, os::Win32Error error) {
  scheduled_.push_back({std::nullopt, index, error});
}

void CallLog::fail_call(CallKind kind, std::size_t index,
                        os::Win32Error error) {
  scheduled_.push_back({kind, index, error});
}

std::pair<std::size_t, os::Win32Error> CallLog::enter(CallKind kind,
                                                      std::u16string path) {
  const std::size_t index = calls_.size();
  Call& logged = calls_.emplace_back();
  logged.index = index;
  logged.kind = kind;
  logged.kind_index = counts_[static_cast<std::size_t>(kind)]++;
  logged.path = std::move(path);
  const Call call = logged;  // the hook may call back into the volume
  os::Win32Error error = os::kErrorSuccess;
  const auto scheduled =
      std::find_if(scheduled_.begin(), scheduled_.end(),
                   [&call](const ScheduledFault& fault) {
                     return fault.kind ? (*fault.kind == call.kind &&
                                          fault.index == call.kind_index)
                                       : fault.index == call.index;
                   });
  if (scheduled != scheduled_.end()) {
    error = scheduled->error;
    scheduled_.erase(scheduled);
  }
  // Logged first, so a hook that throws (std::bad_alloc) leaves the call
  // counted.
  if (error == os::kErrorSuccess && hook_) error = hook_(call);
  if (!can_fail(kind)) error = os::kErrorSuccess;
  calls_[index].injected = error != os::kErrorSuccess;
  calls_[index].result = error;
  return {index, error};
}

os::Win32Error CallLog::leave(std::size_t call, os::Win32Error result) {
  calls_[call].result = result;
  return result;
}

}  // namespace quelp::testing
