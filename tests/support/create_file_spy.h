// A seam that keeps the CreateFileW arguments the fake volume itself does
// not record, for the tests of how the results file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/forwarding_os.h"

namespace quelp::testing {

struct CreateArguments {
  std::u16string path;
  std::uint32_t access = 0;
  std::uint32_t share = 0;
  std::uint32_t disposition = 0;
  std::uint32_t flags = 0;
};

class CreateFileSpy final : public ForwardingOs<> {
 public:
  using ForwardingOs::ForwardingOs;

  std::vector<CreateArguments> opens;

  os::Win32Error create_file(const char16_t* path, std::uint32_t access,
                             std::uint32_t share, std::uint32_t disposition,
                             std::uint32_t flags,
                             os::RawHandle& handle) override {
    opens.push_back({path, access, share, disposition, flags});
    return ForwardingOs::create_file(path, access, share, disposition, flags,
                                     handle);
  }
};

}  // namespace quelp::testing
