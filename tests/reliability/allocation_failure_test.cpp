// Every allocation of a representative search failed in turn. This program
// replaces the global operator new and delete with a counting allocator that
// is armed only inside the measured search, and only outside the fake
// volume's own calls (a real system call does not throw): gtest and the
// fixture allocate as usual.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "quelp.h"
#include "reliability/sweep_support.h"

namespace {

// Each block carries a header, so that a delete knows whether the block was
// counted and how large it was.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  bool counted;
};

struct Counter {
  bool armed = false;
  int paused = 0;
  std::size_t allocations = 0;  // counted so far
  std::size_t fail_at = 0;      // this allocation fails (from 1); 0: none
  bool failed = false;
  std::int64_t live_blocks = 0;
  std::int64_t live_bytes = 0;
  std::int64_t peak_bytes = 0;
};
Counter counter;

void* heap_allocate(std::size_t size) noexcept {
  const bool counted = counter.armed && counter.paused == 0;
  if (counted && ++counter.allocations == counter.fail_at) {
    counter.failed = true;
    return nullptr;
  }
  void* block = std::malloc(sizeof(Header) + (size == 0 ? 1 : size));
  if (block == nullptr) return nullptr;
  auto* header = static_cast<Header*>(block);
  header->size = size;
  header->counted = counted;
  if (counted) {
    ++counter.live_blocks;
    counter.live_bytes += static_cast<std::int64_t>(size);
    counter.peak_bytes = std::max(counter.peak_bytes, counter.live_bytes);
  }
  return header + 1;
}

void heap_release(void* memory) noexcept {
  if (memory == nullptr) return;
  Header* header = static_cast<Header*>(memory) - 1;
  if (header->counted) {
    --counter.live_blocks;
    counter.live_bytes -= static_cast<std::int64_t>(header->size);
  }
  std::free(header);
}

}  // namespace

#include "support/replaced_heap.h"

namespace quelp::reliability {
namespace {

using testing::FakeVolume;

// Not counted and never failed while the volume works.
struct Pause {
  Pause() { ++counter.paused; }
  ~Pause() { --counter.paused; }
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;
};

class PausingOs final : public os::Os {
 public:
  explicit PausingOs(FakeVolume& fs) : fs_(fs) {}
  os::Win32Error create_file(const char16_t* path, std::uint32_t access,
                             std::uint32_t share, std::uint32_t disposition,
                             std::uint32_t flags,
                             os::RawHandle& handle) override {
    const Pause pause;
    return fs_.create_file(path, access, share, disposition, flags, handle);
  }
  os::Win32Error file_information(os::RawHandle file,
                                  os::FileInformation& info) override {
    const Pause pause;
    return fs_.file_information(file, info);
  }
  os::Win32Error attribute_tag(os::RawHandle file, std::uint32_t& attributes,
                               std::uint32_t& reparse_tag) override {
    const Pause pause;
    return fs_.attribute_tag(file, attributes, reparse_tag);
  }
  os::Win32Error file_attributes(const char16_t* path,
                                 os::FileInformation& info) override {
    const Pause pause;
    return fs_.file_attributes(path, info);
  }
  os::Win32Error find_first(const char16_t* pattern, os::FindData& data,
                            os::RawHandle& find) override {
    const Pause pause;
    return fs_.find_first(pattern, data, find);
  }
  os::Win32Error find_next(os::RawHandle find, os::FindData& data) override {
    const Pause pause;
    return fs_.find_next(find, data);
  }
  void find_close(os::RawHandle find) override {
    const Pause pause;
    fs_.find_close(find);
  }
  std::uint32_t full_path_name(const char16_t* path, std::uint32_t capacity,
                               char16_t* buffer,
                               os::Win32Error& error) override {
    const Pause pause;
    return fs_.full_path_name(path, capacity, buffer, error);
  }
  os::Win32Error write_file(os::RawHandle file, const void* data,
                            std::uint32_t size,
                            std::uint32_t& written) override {
    const Pause pause;
    return fs_.write_file(file, data, size, written);
  }
  os::Win32Error read_file_at(os::RawHandle file, std::uint64_t offset,
                              void* data, std::uint32_t size,
                              std::uint32_t& read) override {
    const Pause pause;
    return fs_.read_file_at(file, offset, data, size, read);
  }
  void close_handle(os::RawHandle file) override {
    const Pause pause;
    fs_.close_handle(file);
  }
  os::HResult known_folder_path(os::KnownFolder folder,
                                char16_t*& path) override {
    const Pause pause;
    return fs_.known_folder_path(folder, path);
  }
  void task_mem_free(void* memory) override {
    const Pause pause;
    fs_.task_mem_free(memory);
  }
  std::int32_t string_length(const char16_t* text) override {
    const Pause pause;
    return fs_.string_length(text);
  }
  os::Win32Error create_mutex(const char16_t* name,
                              os::RawHandle& mutex) override {
    const Pause pause;
    return fs_.create_mutex(name, mutex);
  }
  std::uint32_t wait_for_object(os::RawHandle object,
                                std::uint32_t milliseconds,
                                os::Win32Error& error) override {
    const Pause pause;
    return fs_.wait_for_object(object, milliseconds, error);
  }
  os::Win32Error release_mutex(os::RawHandle mutex) override {
    const Pause pause;
    return fs_.release_mutex(mutex);
  }

 private:
  FakeVolume& fs_;
};

// One search with the allocator armed; `fail_at` 0 fails nothing.
std::int32_t measured_search(FakeVolume& fs, const Scenario& scenario,
                             std::size_t fail_at) {
  PausingOs os(fs);
  counter = Counter{};
  counter.fail_at = fail_at;
  counter.armed = true;
  const std::int32_t status = run_search(fs, scenario, &os);
  counter.armed = false;
  return status;
}

class AllocationFailure : public ::testing::TestWithParam<Scenario> {};

TEST_P(AllocationFailure, EveryAllocationFailedInTurnGivesOutOfMemory) {
  const Scenario& scenario = GetParam();
  std::vector<std::string> reference;
  std::size_t allocations = 0;
  {
    FakeVolume fs;
    build_tree(fs);
    Scenario uncancelled = scenario;
    uncancelled.cancel = false;
    ASSERT_GT(measured_search(fs, uncancelled, 0), 0);
    std::string tail;
    reference = split_lines(added_bytes(fs, uncancelled), tail);
  }
  {
    FakeVolume fs;
    build_tree(fs);
    ASSERT_GE(measured_search(fs, scenario, 0), 0);
    allocations = counter.allocations;
    EXPECT_EQ(counter.live_blocks, 0);
  }
  ASSERT_GT(allocations, 0u);
  for (std::size_t n = 1; n <= allocations; ++n) {
    FakeVolume fs;
    build_tree(fs);
    const std::int32_t status = measured_search(fs, scenario, n);
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                 std::to_string(allocations));
    ASSERT_TRUE(counter.failed);
    EXPECT_EQ(status, QUELP_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(counter.live_blocks, 0) << "blocks leaked";
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
    EXPECT_EQ(fs.held_mutexes(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
    // Whole lines only, each one the search would have written.
    const std::string added = added_bytes(fs, scenario);
    if (added != "<none>") {
      std::string tail;
      EXPECT_TRUE(is_subsequence(split_lines(added, tail), reference));
      EXPECT_EQ(tail, "");
    }
    if (HasFailure()) return;
  }
  std::cout << scenario.name << ": " << allocations << " allocations\n";
}

INSTANTIATE_TEST_SUITE_P(Searches, AllocationFailure,
                         ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// The walk holds one listing per level: a folder of a million entries costs
// a few dozen bytes per entry, not the size of a find record.
TEST(SearchMemory, AFolderOfAMillionEntries) {
  constexpr std::size_t kEntries = 1'000'000;
  FakeVolume fs;
  fs.add_file_with_content(kTxt, "");
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::string digits = std::to_string(i);
    fs.add_file(u"C:\\big\\f" + std::u16string(digits.begin(), digits.end()));
  }
  PausingOs os(fs);
  counter = Counter{};
  counter.armed = true;
  SearchArguments args;
  args.method = kMethod;
  args.root_dir = u"C:\\big";
  args.ext_filter = u"none";  // no hit: the walk alone is measured
  const std::int32_t status = search(os, args);
  counter.armed = false;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(counter.live_blocks, 0);
  std::cout << "peak " << counter.peak_bytes << " bytes for " << kEntries
            << " entries (" << counter.peak_bytes / kEntries << " bytes each), "
            << counter.allocations << " allocations\n";
  EXPECT_LT(counter.peak_bytes, static_cast<std::int64_t>(48 * kEntries));
  EXPECT_EQ(fs.open_handles(), 0u);
}

}  // namespace
}  // namespace quelp::reliability
