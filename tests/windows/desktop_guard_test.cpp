// The results file's mutex held by another process (quelp-guard-holder):
// a search waits for it, never writes without it, fails when it cannot be
// had within the limit, ends promptly when cancelled while it waits, and
// takes an abandoned one.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "quelp.h"
#include "results/results_guard.h"
#include "windows/process_handles.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kFiles = 300;  // some 20 KB of lines: the buffer fills

// quelp-guard-holder as a child process, holding the mutex until it lets
// go by itself or is ended with the test.
class Holder {
 public:
  Holder(const std::wstring& mutex, DWORD hold_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end_, &write_end, &inherit, 0)) return;
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + program_folder() +
                           L"quelp-guard-holder.exe\" \"" + mutex + L"\" " +
                           std::to_wstring(hold_ms);
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                              0, nullptr, nullptr, &startup, &process_) != 0;
    CloseHandle(write_end);
  }
  ~Holder() {
    if (started_) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    if (read_end_ != nullptr) CloseHandle(read_end_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Blocks until the holder says it holds the mutex.
  [[nodiscard]] bool holds() {
    if (!started_) return false;
    // Its C runtime writes the line in text mode: "held" CR LF.
    std::string said;
    char byte = 0;
    DWORD read = 0;
    while (said.size() < 8 && ReadFile(read_end_, &byte, 1, &read, nullptr) &&
           read == 1 && byte != '\n') {
      said += byte;
    }
    return said == "held\r" || said == "held";
  }
  // Waits for the holder to end of its own accord.
  [[nodiscard]] bool ended() {
    return started_ &&
           WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0;
  }

 private:
  HANDLE read_end_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

class DesktopGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(search_, nullptr);
    ASSERT_FALSE(desktop_.empty());
    DeleteFileW(txt().c_str());
    for (int i = 0; i < kFiles; ++i) {
      write_file(scratch_.child(L"file-" + std::to_wstring(i) + L".txt"), "x");
    }
  }
  void TearDown() override { DeleteFileW(txt().c_str()); }
  std::wstring txt() const { return desktop_ + L"\\results_search.txt"; }
  // The name every call appending to the .txt file takes turns on.
  std::wstring mutex() const {
    const std::wstring path = txt();
    const Path name = results_guard_name(Path(path.begin(), path.end()));
    return std::wstring(name.begin(), name.end());
  }
  std::int32_t run(const volatile std::int32_t* cancel = nullptr) const {
    return search_(QUELP_METHOD_NAME, scratch_.path().c_str(), nullptr, nullptr,
                   -1, 0, 0, 0, cancel);
  }
  // The lines of the file, each whole.
  std::size_t whole_lines() const {
    const auto text = read_file(txt());
    if (!text || text->empty()) return 0;
    EXPECT_EQ(text->back(), '\n');
    std::size_t lines = 0;
    for (const char byte : *text) lines += byte == '\n' ? 1 : 0;
    return lines;
  }

  Library dll_{dll_path()};
  SearchQuelp search_ = dll_.search_quelp("search_quelp");
  std::wstring desktop_ = known_folder(FOLDERID_Desktop);
  TempFolder scratch_;
};

TEST_F(DesktopGuard, AHolderThatLetsGoIsWaitedFor) {
  Holder holder(mutex(), 1500);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  EXPECT_GE(Clock::now() - start, milliseconds(1000));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

TEST_F(DesktopGuard, AGuardHeldPastTheLimitFailsTheCallAndWritesNothing) {
  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), QUELP_STATUS_WRITE_FAILED);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(kResultsGuardTimeoutMs - 500));
  EXPECT_LT(took, milliseconds(kResultsGuardTimeoutMs + 5000));
  EXPECT_EQ(whole_lines(), 0u);
}

TEST_F(DesktopGuard, ACancelWhileTheGuardIsHeldEndsTheCallPromptly) {
  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  volatile std::int32_t cancel = 0;
  std::atomic<Clock::rep> set_at{0};
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(500));
    set_at = Clock::now().time_since_epoch().count();
    cancel = 1;
  });
  const std::int32_t status = run(&cancel);
  const auto returned = Clock::now().time_since_epoch().count();
  canceller.join();
  // Every line waited in the buffer or at the guard: none was written.
  EXPECT_EQ(status, 0);
  EXPECT_LT(Clock::duration(returned - set_at.load()), milliseconds(200));
  EXPECT_EQ(whole_lines(), 0u);
}

TEST_F(DesktopGuard, AnAbandonedGuardIsTaken) {
  Holder holder(mutex(), 0);
  ASSERT_TRUE(holder.holds());
  ASSERT_TRUE(holder.ended());
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// The second handle that reads a fragment's last byte, and a search that a
// cancel ends at the guard, leave no handle behind.
TEST_F(DesktopGuard, NoHandleOutlivesAReadLastByteOrACancelAtTheGuard) {
  ASSERT_GT(process_handles(), 0u) << "the handle table is not readable";
  // The first call opens what kernel32 keeps for the process.
  ASSERT_EQ(run(), kFiles);
  write_file(txt(), "earlier\tC:\\old\npart");
  std::size_t before = process_handles();
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(process_handles(), before) << "a fragment's last byte read";
  EXPECT_TRUE(read_file(txt())->starts_with("earlier\tC:\\old\npart\nfile-"));

  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  before = process_handles();
  volatile std::int32_t cancel = 0;
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancel = 1;
  });
  EXPECT_EQ(run(&cancel), 0);
  canceller.join();
  EXPECT_EQ(process_handles(), before) << "cancelled at the guard";
}

}  // namespace
}  // namespace quelp::wintest
