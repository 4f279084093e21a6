// Every allocation of a representative search failed in turn. This program
// replaces the global operator new and delete with a counting allocator that
// is armed only inside the measured search, and only outside the fake
// volume's own calls (a real system call does not throw): gtest and the
// fixture allocate as usual.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "quelp.h"
#include "reliability/sweep_support.h"
#include "support/counting_heap.h"
#include "support/forwarding_os.h"

namespace quelp::reliability {
namespace {

using testing::FakeVolume;
using testing::heap_counter;

// The volume's own work is not counted and never failed.
using PausingOs = testing::ForwardingOs<testing::UncountedScope>;

// One search with the allocator armed; `fail_at` 0 fails nothing.
std::int32_t measured_search(FakeVolume& fs, const Scenario& scenario,
                             std::size_t fail_at) {
  PausingOs os(fs);
  heap_counter = testing::HeapCounter{};
  heap_counter.fail_at = fail_at;
  heap_counter.on = true;
  const std::int32_t status = run_search(fs, scenario, &os);
  heap_counter.on = false;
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
    allocations = heap_counter.allocations;
    EXPECT_EQ(heap_counter.live_blocks, 0);
  }
  ASSERT_GT(allocations, 0u);
  for (std::size_t n = 1; n <= allocations; ++n) {
    FakeVolume fs;
    build_tree(fs);
    const std::int32_t status = measured_search(fs, scenario, n);
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                 std::to_string(allocations));
    ASSERT_TRUE(heap_counter.failed);
    EXPECT_EQ(status, QUELP_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(heap_counter.live_blocks, 0) << "blocks leaked";
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
    EXPECT_EQ(fs.held_locks(), 0u);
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
  heap_counter = testing::HeapCounter{};
  heap_counter.on = true;
  SearchArguments args;
  args.method = kMethod;
  args.root_dir = u"C:\\big";
  args.ext_filter = u"none";  // no hit: the walk alone is measured
  const std::int32_t status = search(os, args);
  heap_counter.on = false;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(heap_counter.live_blocks, 0);
  std::cout << "peak " << heap_counter.peak_bytes << " bytes for " << kEntries
            << " entries (" << heap_counter.peak_bytes / kEntries
            << " bytes each), " << heap_counter.allocations << " allocations\n";
  EXPECT_LT(heap_counter.peak_bytes, static_cast<std::int64_t>(48 * kEntries));
  EXPECT_EQ(fs.open_handles(), 0u);
}

}  // namespace
}  // namespace quelp::reliability
