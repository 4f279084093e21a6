// Searches over objects that only Windows makes: symbolic links and
// junctions, a folder that its ACL denies, a tree past MAX_PATH where the
// system enforces the limit, a file another process holds without sharing.
// Each test first checks that the platform really made its object; where it
// did not (Wine says it made a link and made nothing), the test is skipped
// with the reason, unless QUELP_REQUIRE_WINDOWS_OBJECTS is set, as on the
// Windows runners, where a skip would hide a broken set-up.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: the security headers build on it.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quelp.h"
#include "windows/desktop_fixture.h"
#include "windows/reparse_points.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

constexpr std::uint64_t kMib = 1 << 20;

bool objects_required() {
  return std::getenv("QUELP_REQUIRE_WINDOWS_OBJECTS") != nullptr;
}

// Skips (or, where the objects are required, fails) the test when the
// platform did not make what it needs.
#define QUELP_REQUIRE_MADE(made, reason)                        \
  do {                                                          \
    if (!(made)) {                                              \
      if (objects_required()) FAIL() << "not made: " << reason; \
      GTEST_SKIP() << reason;                                   \
    }                                                           \
  } while (false)

class DesktopWindowsOnly : public DesktopFixture {
 protected:
  // The child of AFileHeldByAnotherProcess leaves the Desktop alone.
  DesktopWindowsOnly() { keep_results_ = holder_; }
  std::int32_t run(const std::wstring& root, std::int32_t min_mib = -1,
                   std::uint8_t dirs = 1) const {
    return search_(QUELP_METHOD_NAME, root.c_str(), nullptr, nullptr, min_mib,
                   0, 0, dirs, nullptr);
  }
  // "name<TAB>path" for each path, sorted.
  static std::vector<std::string> lines_for(
      const std::vector<std::wstring>& paths) {
    std::vector<std::string> lines;
    for (const std::wstring& path : paths) {
      const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
      lines.push_back(narrow(name) + "\t" + narrow(path));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // The results file's lines, sorted.
  [[nodiscard]] std::vector<std::string> results() const {
    std::vector<std::string> lines = result_lines();
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  bool holder_ = std::getenv("QUELP_HOLD_FILE") != nullptr;
};

constexpr const char* kNoLinks =
    "no link was made: under Wine CreateSymbolicLinkW returns TRUE and "
    "creates nothing, and FSCTL_SET_REPARSE_POINT fails with 50";

// Links and junctions below the root are delivered and never entered.
TEST_F(DesktopWindowsOnly, LinksAndJunctionsAreDeliveredNotEntered) {
  const std::wstring target = scratch_.child(L"target");
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  write_file(target + L"\\in.txt", "x");
  const bool made =
      make_symlink(scratch_.child(L"dir_link"), L"target", true) &&
      make_symlink(scratch_.child(L"file_link"), L"target\\in.txt", false) &&
      make_junction(scratch_.child(L"junction"), target);
  QUELP_REQUIRE_MADE(made, kNoLinks);

  EXPECT_EQ(run(scratch_.path()), 6);
  EXPECT_EQ(results(), lines_for({scratch_.path(), target, target + L"\\in.txt",
                                  scratch_.child(L"dir_link"),
                                  scratch_.child(L"file_link"),
                                  scratch_.child(L"junction")}));
}

// The root is the one link that is entered, also when it bears a pruned
// name: it is a hit itself (a link is no plain folder) and its children
// are listed through it.
TEST_F(DesktopWindowsOnly, ARootThatIsAJunctionOrFolderLinkIsEntered) {
  const std::wstring target = scratch_.child(L"target");
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  write_file(target + L"\\in.txt", "x");
  const std::wstring junction = scratch_.child(L"AppData");
  const std::wstring link = scratch_.child(L"node_modules");
  const bool made =
      make_junction(junction, target) && make_symlink(link, L"target", true);
  QUELP_REQUIRE_MADE(made, kNoLinks);

  for (const std::wstring& root : {junction, link}) {
    SCOPED_TRACE(narrow(root));
    DeleteFileW(txt().c_str());
    EXPECT_EQ(run(root, -1, 0), 2);
    EXPECT_EQ(results(), lines_for({root, root + L"\\in.txt"}));
  }
}

// A DACL set and put back around a test.
class DeniedFolder {
 public:
  explicit DeniedFolder(const std::wstring& path) : path_(path) {
    denied_ = apply(L"D:P(D;OICI;FA;;;WD)");
  }
  ~DeniedFolder() { apply(L"D:P(A;OICI;FA;;;WD)"); }
  DeniedFolder(const DeniedFolder&) = delete;
  DeniedFolder& operator=(const DeniedFolder&) = delete;
  // The DACL took and the system enforces it: the listing is refused.
  [[nodiscard]] bool enforced() const {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      return false;
    }
    return denied_ && GetLastError() == ERROR_ACCESS_DENIED;
  }

 private:
  bool apply(const wchar_t* sddl) const {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
      return false;
    }
    const bool set =
        SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
  }
  std::wstring path_;
  bool denied_ = false;
};

// A folder that its ACL denies is delivered without children; the walk
// goes on with its siblings.
TEST_F(DesktopWindowsOnly, AFolderItsAclDeniesIsDeliveredWithoutChildren) {
  const std::wstring denied = scratch_.child(L"denied");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  write_file(denied + L"\\inside.txt", "x");
  write_file(scratch_.child(L"after.txt"), "x");
  const DeniedFolder acl(denied);
  QUELP_REQUIRE_MADE(acl.enforced(),
                     "the folder's DACL denies nothing here: Wine does not "
                     "enforce ACLs (access_denied_test.sh shows the Unix "
                     "denial instead)");

  EXPECT_EQ(run(scratch_.path()), 3);
  EXPECT_EQ(results(),
            lines_for({scratch_.path(), denied, scratch_.child(L"after.txt")}));
}

// Given as the root, such a folder is known by its listing record, asked
// for without the trailing separator that FindFirstFileExW refuses.
TEST_F(DesktopWindowsOnly, AFolderItsAclDeniesIsARootAlsoWithASeparator) {
  const std::wstring denied = scratch_.child(L"denied");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  write_file(denied + L"\\inside.txt", "x");
  const DeniedFolder acl(denied);
  QUELP_REQUIRE_MADE(acl.enforced(),
                     "the folder's DACL denies nothing here: Wine does not "
                     "enforce ACLs");

  for (const std::wstring& root :
       {denied, denied + L"\\", L"\\\\?\\" + denied + L"\\"}) {
    DeleteFileW(txt().c_str());
    EXPECT_EQ(run(root), 1) << narrow(root);
  }
}

// Past MAX_PATH where the system refuses plain paths: every entry is still
// reached, through the extended-length form.
TEST_F(DesktopWindowsOnly, ATreePastMaxPathIsWalkedWhereTheLimitHolds) {
  std::wstring deep = scratch_.path();
  for (int level = 0; level < 3; ++level) {
    deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  }
  const std::wstring file = deep + L"\\deep.txt";
  write_file(L"\\\\?\\" + file, "x");
  const HANDLE plain = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  const bool enforced = plain == INVALID_HANDLE_VALUE;
  if (!enforced) CloseHandle(plain);
  QUELP_REQUIRE_MADE(enforced,
                     "a plain path past MAX_PATH opens here: Wine does not "
                     "enforce MAX_PATH, nor does Windows with long paths "
                     "enabled");

  EXPECT_EQ(run(scratch_.path(), -1, 0), 1);
  EXPECT_EQ(results(), lines_for({file}));
}

// The child side: holds the file without sharing until told to let go.
bool hold_as_child() {
  const char* path = std::getenv("QUELP_HOLD_FILE");
  const char* ready = std::getenv("QUELP_HOLD_READY");
  const char* done = std::getenv("QUELP_HOLD_DONE");
  if (path == nullptr || ready == nullptr || done == nullptr) return false;
  const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE ready_event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
  const HANDLE done_event = OpenEventA(SYNCHRONIZE, FALSE, done);
  if (file != INVALID_HANDLE_VALUE && ready_event != nullptr &&
      done_event != nullptr) {
    SetEvent(ready_event);
    WaitForSingleObject(done_event, 60000);
  }
  for (const HANDLE handle : {ready_event, done_event}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return true;
}

// Another process holds a file without sharing: the size test still
// measures it, and as the results file it makes the search -20.
TEST_F(DesktopWindowsOnly, AFileHeldByAnotherProcessWithoutSharing) {
  if (hold_as_child()) return;
  const std::wstring held = scratch_.child(L"held.bin");
  write_file(held, std::string(kMib, 'x'));
  write_file(scratch_.child(L"small.bin"), "x");
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string ready_name = "Local\\quelp-hold-ready-" + pid;
  const std::string done_name = "Local\\quelp-hold-done-" + pid;
  const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
  const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, done_name.c_str());
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(done, nullptr);

  PROCESS_INFORMATION child{};
  const auto start = [&](const std::wstring& path) {
    SetEnvironmentVariableA("QUELP_HOLD_FILE", narrow(path).c_str());
    SetEnvironmentVariableA("QUELP_HOLD_READY", ready_name.c_str());
    SetEnvironmentVariableA("QUELP_HOLD_DONE", done_name.c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=DesktopWindowsOnly."
                           L"AFileHeldByAnotherProcessWithoutSharing";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &child);
    for (const char* name :
         {"QUELP_HOLD_FILE", "QUELP_HOLD_READY", "QUELP_HOLD_DONE"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
    return started && WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0;
  };
  const auto stop = [&] {
    SetEvent(done);
    WaitForSingleObject(child.hProcess, 60000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ResetEvent(ready);
    ResetEvent(done);
  };

  ASSERT_TRUE(start(held));
  const HANDLE probe = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD probe_error = GetLastError();
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  const std::int32_t measured = run(scratch_.path(), 1, 0);
  stop();
  EXPECT_EQ(probe_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(results(), lines_for({held}));

  write_file(txt(), "earlier\n");
  ASSERT_TRUE(start(txt()));
  const std::int32_t refused = run(scratch_.path());
  stop();
  EXPECT_EQ(refused, QUELP_STATUS_OPEN_FAILED);
  EXPECT_EQ(read_file(txt()), "earlier\n");
  CloseHandle(ready);
  CloseHandle(done);
}

}  // namespace
}  // namespace quelp::wintest
