// Shared by the fuzz targets: the input as exact-size UTF-16, so that
// AddressSanitizer sees any read past its end, and a check that aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace quelp::fuzz {

// Aborts with a message: libFuzzer keeps the input that did it.
#define QUELP_FUZZ_CHECK(condition)                                         \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                             \
      std::abort();                                                         \
    }                                                                       \
  } while (false)

// The input's bytes as little-endian UTF-16 units in a block of exactly
// that many units.
class Units {
 public:
  Units(const std::uint8_t* data, std::size_t size)
      : size_(size / 2), units_(new char16_t[size_ == 0 ? 1 : size_]) {
    for (std::size_t i = 0; i < size_; ++i) {
      units_[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
  }
  [[nodiscard]] std::u16string_view view() const {
    return {units_.get(), size_};
  }

 private:
  std::size_t size_;
  std::unique_ptr<char16_t[]> units_;
};

// A view of `text` copied into a block of its exact size, kept alive by
// `owner`.
inline std::u16string_view exact_copy(std::u16string_view text,
                                      std::unique_ptr<char16_t[]>& owner) {
  owner.reset(new char16_t[text.empty() ? 1 : text.size()]);
  if (!text.empty()) {
    std::memcpy(owner.get(), text.data(), text.size() * sizeof(char16_t));
  }
  return {owner.get(), text.size()};
}

}  // namespace quelp::fuzz
