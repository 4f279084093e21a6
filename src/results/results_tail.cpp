#include "results/results_tail.h"

#include <cstdint>

#include "os/handles.h"

namespace quelp {

bool ends_mid_line(os::Os& os, os::RawHandle file, const char16_t* form) {
  os::FileInformation info;
  if (os.file_information(file, info) != os::kErrorSuccess) return false;
  const std::uint64_t size =
      (std::uint64_t{info.size_high} << 32) | info.size_low;
  if (size == 0) return false;
  // The append-only handle cannot read: reading is all this one may do.
  os::FileHandle reader(os);
  if (os.create_file(form, os::kAccessReadData, os::kShareAll,
                     os::kCreateOpenExisting, 0,
                     reader.put()) != os::kErrorSuccess) {
    return false;
  }
  char last = '\n';
  std::uint32_t read = 0;
  if (os.read_file_at(reader.get(), size - 1, &last, 1, read) !=
          os::kErrorSuccess ||
      read != 1) {
    return false;
  }
  return last != '\n';
}

}  // namespace quelp
