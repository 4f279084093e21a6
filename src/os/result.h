// A value or the Win32 error that prevented it.
#pragma once

#include <utility>

#include "os/os.h"

namespace quelp::os {

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  static Result failure(Win32Error error) {
    Result result;
    result.error_ = error;
    return result;
  }

  [[nodiscard]] bool ok() const { return error_ == kErrorSuccess; }
  [[nodiscard]] Win32Error error() const { return error_; }
  [[nodiscard]] const T& value() const { return value_; }
  [[nodiscard]] T& value() { return value_; }
  const T* operator->() const { return &value_; }

 private:
  Result() = default;
  T value_{};
  Win32Error error_ = kErrorSuccess;
};

}  // namespace quelp::os
