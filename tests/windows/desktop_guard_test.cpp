// The results file's mutex held by another process (quelp-guard-holder):
// a search waits for a holder that lets go, writes without the guard when
// it cannot be had (held past the limit, a cancel while it waits, an event
// squatting its name) and never loses a counted line for it, and takes an
// abandoned one. Writers in several processes that play by it lose nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quelp.h"
#include "results/results_guard.h"
#include "windows/child_run.h"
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
  // With `event`, the holder squats the name with an event instead.
  Holder(const std::wstring& mutex, DWORD hold_ms, bool event = false) {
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
                           L"quelp-guard-holder.exe\" " +
                           (event ? L"--event \"" : L"\"") + mutex + L"\" " +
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
    if (child_) return;
    DeleteFileW(txt().c_str());
    for (int i = 0; i < kFiles; ++i) {
      write_file(scratch_.child(L"file-" + std::to_wstring(i) + L".txt"), "x");
    }
  }
  void TearDown() override {
    if (!child_) DeleteFileW(txt().c_str());
  }
  std::wstring txt() const { return desktop_ + L"\\results_search.txt"; }
  // The name every call appending to the .txt file takes turns on.
  std::wstring mutex() const {
    const std::wstring path = txt();
    const Path name = results_guard_name(Path(path.begin(), path.end()));
    return std::wstring(name.begin(), name.end());
  }
  std::int32_t run(const volatile std::int32_t* cancel = nullptr) const {
    return run(scratch_.path(), cancel);
  }
  std::int32_t run(const std::wstring& root,
                   const volatile std::int32_t* cancel = nullptr) const {
    return search_(QUELP_METHOD_NAME, root.c_str(), nullptr, nullptr, -1, 0, 0,
                   0, cancel);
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
  // Runs a search on this thread while another sets the word after
  // `after`; how long the call went on once the word was set.
  std::int32_t run_cancelled_after(milliseconds after,
                                   Clock::duration& lag) const {
    volatile std::int32_t cancel = 0;
    std::atomic<Clock::rep> set_at{0};
    std::thread canceller([&] {
      std::this_thread::sleep_for(after);
      set_at = Clock::now().time_since_epoch().count();
      cancel = 1;
    });
    const std::int32_t status = run(&cancel);
    const auto returned = Clock::now().time_since_epoch().count();
    canceller.join();
    lag = Clock::duration(returned - set_at.load());
    return status;
  }

  Library dll_{dll_path()};
  SearchQuelp search_ = dll_.search_quelp("search_quelp");
  std::wstring desktop_ = known_folder(FOLDERID_Desktop);
  TempFolder scratch_;
  // A child process of ManyWritersInFourProcessesLoseNoLine.
  bool child_ = std::getenv("QUELP_WRITERS_ROOT") != nullptr;
};

TEST_F(DesktopGuard, AHolderThatLetsGoIsWaitedFor) {
  Holder holder(mutex(), 500);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// The search's lines fill the buffer twice: the first write waits out the
// limit, the others do not wait again, and every line arrives.
TEST_F(DesktopGuard, AGuardHeldPastTheLimitCostsTheLimitOnceAndNoLine) {
  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(kResultsGuardLimitMs - 100));
  EXPECT_LT(took, milliseconds(2 * kResultsGuardLimitMs));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// Any process of the session may make an event of the guard's name: the
// writes go ahead without the guard, at once.
TEST_F(DesktopGuard, AnEventSquattingTheNameFailsNothing) {
  Holder holder(mutex(), 120000, true);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  EXPECT_LT(Clock::now() - start, milliseconds(kResultsGuardLimitMs));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// A cancel while the first write waits: that block goes out without the
// guard, the walk stops at its next entry, and the count is the hits whose
// lines are in the file.
TEST_F(DesktopGuard, ACancelWhileTheWalkWaitsKeepsEveryCountedLine) {
  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  Clock::duration lag{};
  const std::int32_t status = run_cancelled_after(milliseconds(300), lag);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, kFiles);
  EXPECT_LT(lag, milliseconds(200));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(status));
}

// Three hits wait in the buffer until the walk is over: a cancel while the
// last write waits only shortens that wait.
TEST_F(DesktopGuard, ACancelWhileTheLastWriteWaitsChangesNothingElse) {
  TempFolder small;
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
    write_file(small.child(name), "x");
  }
  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  volatile std::int32_t cancel = 0;
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(300));
    cancel = 1;
  });
  const auto start = Clock::now();
  EXPECT_EQ(run(small.path(), &cancel), 3);
  const auto took = Clock::now() - start;
  canceller.join();
  EXPECT_LT(took, milliseconds(kResultsGuardLimitMs - 200));
  EXPECT_EQ(whole_lines(), 3u);
}

TEST_F(DesktopGuard, AnAbandonedGuardIsTaken) {
  Holder holder(mutex(), 0);
  ASSERT_TRUE(holder.holds());
  ASSERT_TRUE(holder.ended());
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// The second handle that reads a fragment's last bytes, and a search that
// goes ahead without a busy guard, leave no handle behind.
TEST_F(DesktopGuard, NoHandleOutlivesAReadLastByteOrAWriteWithoutTheGuard) {
  ASSERT_GT(process_handles(), 0u) << "the handle table is not readable";
  // The first call opens what kernel32 keeps for the process.
  ASSERT_EQ(run(), kFiles);
  write_file(txt(), "earlier\tC:\\old\npart");
  std::size_t before = process_handles();
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(process_handles(), before) << "a fragment's last bytes read";
  EXPECT_TRUE(read_file(txt())->starts_with("earlier\tC:\\old\npart\nfile-"));

  Holder holder(mutex(), 120000);
  ASSERT_TRUE(holder.holds());
  before = process_handles();
  Clock::duration lag{};
  EXPECT_GT(run_cancelled_after(milliseconds(200), lag), 0);
  EXPECT_EQ(process_handles(), before) << "written without the busy guard";
}

// --- Many writers in several processes, all playing by the guard.

constexpr int kProcesses = 4;
constexpr int kThreadsPerProcess = 16;

// A child's side: kThreadsPerProcess searches of the given root at once,
// begun together, their counts' sum written to the given file. It says it
// has begun by releasing the named semaphore.
bool run_as_writers_child(SearchQuelp search) {
  const char* root = std::getenv("QUELP_WRITERS_ROOT");
  const char* out = std::getenv("QUELP_WRITERS_SUM");
  const char* started = std::getenv("QUELP_WRITERS_STARTED");
  if (root == nullptr || out == nullptr || started == nullptr) return false;
  const std::wstring wide_root(root, root + std::strlen(root));
  const std::wstring semaphore(started, started + std::strlen(started));
  std::atomic<std::int64_t> sum{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerProcess; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      sum += search(QUELP_METHOD_NAME, wide_root.c_str(), nullptr, nullptr, -1,
                    0, 0, 0, nullptr);
    });
  }
  go = true;
  HANDLE signal =
      OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, semaphore.c_str());
  if (signal != nullptr) {
    ReleaseSemaphore(signal, 1, nullptr);
    CloseHandle(signal);
  }
  for (std::thread& thread : threads) thread.join();
  write_file(std::wstring(out, out + std::strlen(out)), std::to_string(sum));
  return true;
}

// Every writer under Wine must have the guard: Wine's appends race, so two
// writers without it can lose whole blocks. With a holder, all of them
// queue behind it (it lets go within the limit) and then take turns.
TEST_F(DesktopGuard, ManyWritersInFourProcessesLoseNoLine) {
  if (run_as_writers_child(search_)) return;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "behind a holder" : "no holder");
    DeleteFileW(txt().c_str());
    const std::wstring started_name =
        L"Local\\quelp-test-writers-" + std::to_wstring(GetCurrentProcessId());
    const KernelHandle started(
        CreateSemaphoreW(nullptr, 0, kProcesses, started_name.c_str()));
    ASSERT_TRUE(started.valid());
    // This process holds the guard while the children begin.
    const KernelHandle guard(
        held ? CreateMutexW(nullptr, FALSE, mutex().c_str()) : nullptr);
    if (held) {
      ASSERT_TRUE(guard.valid());
      ASSERT_EQ(WaitForSingleObject(guard.get(), 0), WAIT_OBJECT_0);
    }
    std::vector<ChildRun> children;
    std::vector<std::wstring> sums;
    for (int p = 0; p < kProcesses; ++p) {
      sums.push_back(scratch_.path() + L"-sum-" + std::to_wstring(p));
      children.emplace_back(
          L"DesktopGuard.ManyWritersInFourProcessesLoseNoLine",
          Environment{{L"QUELP_WRITERS_ROOT", scratch_.path()},
                      {L"QUELP_WRITERS_SUM", sums.back()},
                      {L"QUELP_WRITERS_STARTED", started_name}});
      ASSERT_TRUE(children.back().started());
    }
    if (held) {
      // Every child's searches have begun; their first writes queue up.
      for (int p = 0; p < kProcesses; ++p) {
        EXPECT_EQ(WaitForSingleObject(started.get(), 60000), WAIT_OBJECT_0);
      }
      Sleep(300);
      ReleaseMutex(guard.get());
    }
    const std::int64_t sum = sum_of_children(children, sums);
    EXPECT_EQ(sum, std::int64_t{kProcesses} * kThreadsPerProcess * kFiles);
    EXPECT_EQ(whole_lines(), static_cast<std::size_t>(sum));
  }
}

}  // namespace
}  // namespace quelp::wintest
