// The statuses a search ends with, as hosts see them in quelp.h.
#pragma once

#include <cstdint>

#include "quelp.h"

namespace quelp::status {

inline constexpr std::int32_t kBadMethod = QUELP_STATUS_BAD_METHOD;
inline constexpr std::int32_t kBadRoot = QUELP_STATUS_BAD_ROOT;
inline constexpr std::int32_t kNoProfile = QUELP_STATUS_NO_PROFILE;
inline constexpr std::int32_t kNoDesktop = QUELP_STATUS_NO_DESKTOP;
inline constexpr std::int32_t kOpenFailed = QUELP_STATUS_OPEN_FAILED;
inline constexpr std::int32_t kWriteFailed = QUELP_STATUS_WRITE_FAILED;
inline constexpr std::int32_t kFinishFailed = QUELP_STATUS_FINISH_FAILED;
inline constexpr std::int32_t kOutOfMemory = QUELP_STATUS_OUT_OF_MEMORY;

}  // namespace quelp::status
