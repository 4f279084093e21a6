#include "os/handles.h"

#include <gtest/gtest.h>

#include "support/fake_volume.h"

namespace quelp::os {
namespace {

using quelp::testing::FakeVolume;

Win32Error open(FakeVolume& volume, const char16_t* path, RawHandle& slot) {
  return volume.create_file(path, 0, kShareAll, kCreateOpenExisting,
                            kFlagBackupSemantics, slot);
}

TEST(UniqueHandle, PutClosesWhatItHeldAndTakesWhatTheSeamOpens) {
  FakeVolume volume;
  volume.add_file(u"C:\\a");
  FileHandle file(volume);
  EXPECT_FALSE(file.valid());
  ASSERT_EQ(open(volume, u"C:\\a", file.put()), kErrorSuccess);
  EXPECT_TRUE(file.valid());
  EXPECT_EQ(volume.open_handles(), 1u);
  // A second open through the same owner closes the first one.
  ASSERT_EQ(open(volume, u"C:\\a", file.put()), kErrorSuccess);
  EXPECT_EQ(volume.open_handles(), 1u);
  // A failed open leaves the owner empty and nothing open.
  EXPECT_NE(open(volume, u"C:\\missing", file.put()), kErrorSuccess);
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(volume.open_handles(), 0u);
  EXPECT_TRUE(volume.misuse().empty());
}

TEST(UniqueHandle, ReleaseHandsTheHandleOnWithoutClosingIt) {
  FakeVolume volume;
  volume.add_file(u"C:\\a");
  RawHandle raw;
  {
    FileHandle file(volume);
    ASSERT_EQ(open(volume, u"C:\\a", file.put()), kErrorSuccess);
    raw = file.release();
    EXPECT_FALSE(file.valid());
  }
  EXPECT_TRUE(raw.valid());
  EXPECT_EQ(volume.open_handles(), 1u);
  volume.close_handle(raw);
  EXPECT_EQ(volume.open_handles(), 0u);
  EXPECT_TRUE(volume.misuse().empty());
}

}  // namespace
}  // namespace quelp::os
