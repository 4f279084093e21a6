// The results file's guard, a lock on the file, held by another process
// (quelp-guard-holder): a search waits for a holder that lets go, whatever
// spelling of the file's path the holder opened, and for one that dies;
// writes without the guard once it was held past the limit, and loses no
// line for it when it is the only writer; pays no heed to a squatter on the
// mutex name that releases before this one used; and a cancel never ends a
// wait for it. Writers in several processes, half of them cancelled, lose
// nothing and cut nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quelp.h"
#include "results/results_guard.h"
#include "support/result_lines.h"
#include "windows/child_run.h"
#include "windows/desktop_fixture.h"
#include "windows/process_handles.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kFiles = 300;  // some 20 KB of lines: the buffer fills

// The mutex name that releases before this one took turns on for `path`:
// "Local\quelp-results-" and an FNV-1a hash of the path with '/' read as
// '\' and ASCII letters upper-cased. A process may squat it; nothing may
// change for that now.
std::wstring earlier_guard_name(const std::wstring& path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (wchar_t unit : path) {
    if (unit == L'/') unit = L'\\';
    if (unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - 0x20);
    for (const unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
      hash = (hash ^ byte) * 0x100000001b3ULL;
    }
  }
  std::wstring name = L"Local\\quelp-results-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name.push_back(L"0123456789abcdef"[(hash >> shift) & 0xF]);
  }
  return name;
}

// The path through drive Z:, which Wine maps to the Unix root: another
// drive letter for the same file. None on Windows.
std::optional<std::wstring> through_drive_z(const std::wstring& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name =
      reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return std::nullopt;
  char* name = unix_name(path.c_str());
  if (name == nullptr) return std::nullopt;
  std::wstring wide(MAX_PATH * 4, L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(),
                                         static_cast<int>(wide.size()));
  HeapFree(GetProcessHeap(), 0, name);
  if (length <= 1) return std::nullopt;
  wide.resize(static_cast<std::size_t>(length - 1));
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return L"Z:" + wide;
}

std::wstring upper_cased(std::wstring path) {
  for (wchar_t& unit : path) {
    if (unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - 0x20);
  }
  return path;
}

// quelp-guard-holder as a child process, holding until it lets go by itself
// or is ended with the test.
class Holder {
 public:
  // `mode` is "--lock" (target: a path), "--mutex" or "--event" (a name).
  Holder(const wchar_t* mode, const std::wstring& target, DWORD hold_ms) {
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
                           L"quelp-guard-holder.exe\" " + mode + L" \"" +
                           target + L"\" " + std::to_wstring(hold_ms);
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

  // Blocks until the holder says it holds what it was asked to.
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

// This process's own hold of the guard, as a writer's.
class OwnLock {
 public:
  explicit OwnLock(const std::wstring& path)
      : file_(
            CreateFileW(path.c_str(), FILE_READ_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, 0, nullptr)) {
    OVERLAPPED at = place();
    held_ =
        file_ != INVALID_HANDLE_VALUE &&
        LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &at);
  }
  ~OwnLock() {
    release();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  OwnLock(const OwnLock&) = delete;
  OwnLock& operator=(const OwnLock&) = delete;
  [[nodiscard]] bool held() const { return held_; }
  void release() {
    if (!held_) return;
    OVERLAPPED at = place();
    UnlockFileEx(file_, 0, 1, 0, &at);
    held_ = false;
  }

 private:
  static OVERLAPPED place() {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kResultsGuardOffset);
    at.OffsetHigh = static_cast<DWORD>(kResultsGuardOffset >> 32);
    return at;
  }
  HANDLE file_;
  bool held_ = false;
};

class DesktopGuard : public DesktopFixture {
 protected:
  // A child keeps the file it shares with the test that started it.
  DesktopGuard() { keep_results_ = child_; }
  void SetUp() override {
    DesktopFixture::SetUp();
    if (child_ || HasFatalFailure()) return;
    for (int i = 0; i < kFiles; ++i) {
      write_file(scratch_.child(L"file-" + std::to_wstring(i) + L".txt"), "x");
    }
  }
  // A holder of the guard needs the file to open.
  void make_txt() const { write_file(txt(), ""); }
  std::int32_t run(const volatile std::int32_t* cancel = nullptr) const {
    return run(scratch_.path(), cancel);
  }
  std::int32_t run(const std::wstring& root,
                   const volatile std::int32_t* cancel = nullptr) const {
    return search_(QUELP_METHOD_NAME, root.c_str(), nullptr, nullptr, -1, 0, 0,
                   0, cancel);
  }
  // The number of lines in the file, each whole (none without a file).
  std::size_t whole_lines() const {
    const auto text = read_file(txt());
    if (!text) return 0;
    const testing::ResultLines read = testing::result_lines(*text);
    EXPECT_EQ(read.tail, "") << "the results file ends in a cut line";
    return read.lines.size();
  }
  // Runs a search on this thread while another sets the word after
  // `after`; how long the call took.
  std::int32_t run_cancelled_after(milliseconds after,
                                   Clock::duration& took) const {
    volatile std::int32_t cancel = 0;
    std::thread canceller([&] {
      std::this_thread::sleep_for(after);
      cancel = 1;
    });
    const auto start = Clock::now();
    const std::int32_t status = run(&cancel);
    took = Clock::now() - start;
    canceller.join();
    return status;
  }

  // A child process of ManyWritersInFourProcessesLoseNoLine.
  bool child_ = std::getenv("QUELP_WRITERS_ROOT") != nullptr;
};

TEST_F(DesktopGuard, AHolderThatLetsGoIsWaitedFor) {
  make_txt();
  Holder holder(L"--lock", txt(), 500);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// The lock is the file's: a holder that opened it through another spelling
// of its path holds the same guard.
TEST_F(DesktopGuard, AHolderThroughAnotherSpellingHoldsTheSameGuard) {
  make_txt();
  std::vector<std::pair<const char*, std::wstring>> spellings{
      {"upper case", upper_cased(txt())},
      {"extended-length", L"\\\\?\\" + txt()}};
  if (const auto z = through_drive_z(txt())) {
    spellings.emplace_back("drive Z:", *z);
  }
  for (const auto& [name, path] : spellings) {
    SCOPED_TRACE(name);
    DeleteFileW(txt().c_str());
    make_txt();
    Holder holder(L"--lock", path, 500);
    ASSERT_TRUE(holder.holds());
    const auto start = Clock::now();
    EXPECT_EQ(run(), kFiles);
    EXPECT_GE(Clock::now() - start, milliseconds(300));
    EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
  }
}

// The search's lines fill the buffer twice: the first write waits out the
// limit, the others do not wait again, and every line arrives, as this is
// the file's only writer (under Wine, writers that go without the guard at
// the same time can lose each other's blocks).
TEST_F(DesktopGuard, AGuardHeldPastTheLimitCostsTheLimitOnce) {
  make_txt();
  Holder holder(L"--lock", txt(), 120000);
  ASSERT_TRUE(holder.holds());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(kResultsGuardLimitMs - 100));
  EXPECT_LT(took, milliseconds(2 * kResultsGuardLimitMs));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// A holder that ends while it holds the lock: the system lets go of it.
TEST_F(DesktopGuard, AHolderThatDiesLetsGo) {
  make_txt();
  Holder holder(L"--lock", txt(), 0);
  ASSERT_TRUE(holder.holds());
  ASSERT_TRUE(holder.ended());
  const auto start = Clock::now();
  EXPECT_EQ(run(), kFiles);
  EXPECT_LT(Clock::now() - start, milliseconds(kResultsGuardLimitMs / 2));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
}

// Any process of the session may hold a mutex or make an event of any
// name; the guard has no name to squat.
TEST_F(DesktopGuard, ASquatterOnTheEarlierGuardsNameChangesNothing) {
  for (const wchar_t* mode : {L"--mutex", L"--event"}) {
    SCOPED_TRACE(mode == std::wstring(L"--mutex") ? "mutex" : "event");
    DeleteFileW(txt().c_str());
    Holder holder(mode, earlier_guard_name(txt()), 120000);
    ASSERT_TRUE(holder.holds());
    const auto start = Clock::now();
    EXPECT_EQ(run(), kFiles);
    EXPECT_LT(Clock::now() - start, milliseconds(kResultsGuardLimitMs / 2));
    EXPECT_EQ(whole_lines(), static_cast<std::size_t>(kFiles));
  }
}

// A cancel while the first write waits stops the walk, not the wait: the
// block waits for the holder, which lets go, and the count is the hits
// whose lines are in the file.
TEST_F(DesktopGuard, ACancelWhileTheGuardIsBusyDoesNotEndTheWait) {
  make_txt();
  Holder holder(L"--lock", txt(), 700);
  ASSERT_TRUE(holder.holds());
  Clock::duration took{};
  const std::int32_t status = run_cancelled_after(milliseconds(200), took);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, kFiles);
  EXPECT_GE(took, milliseconds(500));
  EXPECT_LT(took, milliseconds(kResultsGuardLimitMs));
  EXPECT_EQ(whole_lines(), static_cast<std::size_t>(status));
}

// The guard's handle, which also reads a fragment's last bytes, and a
// search that goes ahead without a busy guard, leave no handle behind.
TEST_F(DesktopGuard, NoHandleOutlivesAReadLastByteOrAWriteWithoutTheGuard) {
  ASSERT_GT(process_handles(), 0u) << "the handle table is not readable";
  // The first call opens what kernel32 keeps for the process.
  ASSERT_EQ(run(), kFiles);
  write_file(txt(), "earlier\tC:\\old\npart");
  std::size_t before = process_handles();
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(process_handles(), before) << "a fragment's last bytes read";
  EXPECT_TRUE(read_file(txt())->starts_with("earlier\tC:\\old\npart\nfile-"));

  Holder holder(L"--lock", txt(), 120000);
  ASSERT_TRUE(holder.holds());
  before = process_handles();
  EXPECT_EQ(run(), kFiles);
  EXPECT_EQ(process_handles(), before) << "written without the busy guard";
}

// --- Many writers in several processes, each call on a tree of its own,
// so that each call's lines can be told apart and counted.

constexpr int kProcesses = 4;
constexpr int kThreadsPerProcess = 16;
constexpr int kTrees = kProcesses * kThreadsPerProcess;
constexpr int kTreeFiles = 400;
// A cancelled call is cancelled this long after its start, at most.
constexpr int kCancelWithinMs = 300;

std::wstring tree_name(int tree) { return L"tree-" + std::to_wstring(tree); }
// Long names make long lines: some 120 KB, fifteen blocks, a call.
std::string file_name(int file) {
  std::string name = "f";
  name.append(std::to_string(file)).append("-").append(120, 'n');
  return name.append(".dat");
}

// A child's side: kThreadsPerProcess searches at once, begun together, of
// the trees from QUELP_WRITERS_FIRST on, every odd one cancelled at a
// random time when QUELP_WRITERS_CANCEL is 1; their counts written, in
// order, to QUELP_WRITERS_OUT. It says it has begun by releasing the
// named semaphore.
bool run_as_writers_child(SearchQuelp search) {
  const char* root = std::getenv("QUELP_WRITERS_ROOT");
  const char* out = std::getenv("QUELP_WRITERS_OUT");
  const char* started = std::getenv("QUELP_WRITERS_STARTED");
  const char* first = std::getenv("QUELP_WRITERS_FIRST");
  const char* cancel = std::getenv("QUELP_WRITERS_CANCEL");
  if (root == nullptr || out == nullptr || started == nullptr ||
      first == nullptr || cancel == nullptr) {
    return false;
  }
  const std::wstring wide_root(root, root + std::strlen(root));
  const std::wstring semaphore(started, started + std::strlen(started));
  const int first_tree = std::atoi(first);
  const bool half_cancelled = std::strcmp(cancel, "1") == 0;
  std::vector<std::int32_t> counts(kThreadsPerProcess, 0);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::mt19937 random(static_cast<unsigned>(GetCurrentProcessId()));
  for (int t = 0; t < kThreadsPerProcess; ++t) {
    const int cancel_ms = half_cancelled && t % 2 == 1
                              ? static_cast<int>(random() % kCancelWithinMs)
                              : -1;
    threads.emplace_back([&, t, cancel_ms] {
      const std::wstring tree = wide_root + L"\\" + tree_name(first_tree + t);
      volatile std::int32_t word = 0;
      while (!go) std::this_thread::yield();
      std::thread canceller;
      if (cancel_ms >= 0) {
        canceller = std::thread([&word, cancel_ms] {
          std::this_thread::sleep_for(milliseconds(cancel_ms));
          word = 1;
        });
      }
      counts[static_cast<std::size_t>(t)] =
          search(QUELP_METHOD_NAME, tree.c_str(), nullptr, nullptr, -1, 0, 0, 0,
                 &word);
      if (canceller.joinable()) canceller.join();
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
  std::string text;
  for (const std::int32_t count : counts) text += std::to_string(count) + " ";
  write_file(std::wstring(out, out + std::strlen(out)), text);
  return true;
}

// What the file holds, call by call.
struct Tally {
  std::vector<std::size_t> lines = std::vector<std::size_t>(kTrees, 0);
  std::size_t bad = 0;         // cut, fused or foreign lines
  std::size_t duplicates = 0;  // a line written twice
};

// Each line must be file_name(k) TAB "<root>\tree-<n>\" file_name(k).
Tally tally(const std::string& text, const std::string& root) {
  Tally result;
  std::set<std::pair<int, int>> seen;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ++result.bad;  // the file ends inside a line
      break;
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    const std::string prefix = root + "\\tree-";
    int tree = -1;
    int file = -1;
    if (tab == std::string::npos || line.find('\t', tab + 1) != line.npos ||
        line.compare(tab + 1, prefix.size(), prefix) != 0 ||
        std::sscanf(name.c_str(), "f%d-", &file) != 1 ||
        name != file_name(file) ||
        std::sscanf(line.c_str() + tab + 1 + prefix.size(), "%d", &tree) != 1 ||
        tree < 0 || tree >= kTrees || file < 0 || file >= kTreeFiles ||
        line.substr(tab + 1 + prefix.size()) !=
            std::to_string(tree) + "\\" + name) {
      ++result.bad;
      continue;
    }
    if (!seen.emplace(tree, file).second) ++result.duplicates;
    ++result.lines[static_cast<std::size_t>(tree)];
  }
  return result;
}

struct WritersCase {
  const char* name;
  bool half_cancelled;
  bool squatted;  // another process holds the earlier guard's mutex name
  bool held;      // this process holds the guard while the children begin
};

// Every writer under Wine must have the guard: Wine's appends race, so two
// writers without it can lose whole blocks. Cancels, and a squatter on the
// name the earlier guard used, must cost no call its guard.
TEST_F(DesktopGuard, ManyWritersInFourProcessesLoseNoLine) {
  if (run_as_writers_child(search_)) return;
  for (int tree = 0; tree < kTrees; ++tree) {
    ASSERT_TRUE(
        CreateDirectoryW(scratch_.child(tree_name(tree)).c_str(), nullptr));
    for (int file = 0; file < kTreeFiles; ++file) {
      const std::string name = file_name(file);
      write_file(scratch_.child(tree_name(tree) + L"\\" +
                                std::wstring(name.begin(), name.end())),
                 "x");
    }
  }
  const char* rounds_text = std::getenv("QUELP_WRITERS_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 2;
  std::string root_utf8;
  for (const wchar_t unit : scratch_.path()) {
    root_utf8 += static_cast<char>(unit);  // an ASCII temporary folder
  }
  for (const WritersCase& c :
       {WritersCase{"all run to the end", false, false, false},
        WritersCase{"half cancelled", true, false, false},
        WritersCase{"half cancelled, the earlier name squatted", true, true,
                    false},
        WritersCase{"half cancelled, behind a holder", true, false, true}}) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      DeleteFileW(txt().c_str());
      make_txt();
      std::optional<Holder> squatter;
      if (c.squatted) {
        squatter.emplace(L"--mutex", earlier_guard_name(txt()), 600000);
        ASSERT_TRUE(squatter->holds());
      }
      const std::wstring started_name = L"Local\\quelp-test-writers-" +
                                        std::to_wstring(GetCurrentProcessId());
      const KernelHandle started(
          CreateSemaphoreW(nullptr, 0, kProcesses, started_name.c_str()));
      ASSERT_TRUE(started.valid());
      OwnLock lock(txt());
      if (!c.held) lock.release();
      ASSERT_EQ(lock.held(), c.held);
      std::vector<ChildRun> children;
      std::vector<std::wstring> outs;
      for (int p = 0; p < kProcesses; ++p) {
        outs.push_back(scratch_.path() + L"-counts-" + std::to_wstring(p));
        children.emplace_back(
            L"DesktopGuard.ManyWritersInFourProcessesLoseNoLine",
            Environment{
                {L"QUELP_WRITERS_ROOT", scratch_.path()},
                {L"QUELP_WRITERS_OUT", outs.back()},
                {L"QUELP_WRITERS_STARTED", started_name},
                {L"QUELP_WRITERS_FIRST",
                 std::to_wstring(p * kThreadsPerProcess)},
                {L"QUELP_WRITERS_CANCEL", c.half_cancelled ? L"1" : L"0"}});
        ASSERT_TRUE(children.back().started());
      }
      if (c.held) {
        // Every child's searches have begun; their first writes queue up.
        for (int p = 0; p < kProcesses; ++p) {
          EXPECT_EQ(WaitForSingleObject(started.get(), 60000), WAIT_OBJECT_0);
        }
        Sleep(300);
        lock.release();
      }
      std::vector<std::int32_t> counts;
      for (int p = 0; p < kProcesses; ++p) {
        EXPECT_EQ(children[static_cast<std::size_t>(p)].exit_code(120000),
                  DWORD{0})
            << "child " << p;
        const auto text = read_file(outs[static_cast<std::size_t>(p)]);
        ASSERT_TRUE(text.has_value()) << "child " << p;
        std::istringstream in(*text);
        for (int t = 0; t < kThreadsPerProcess; ++t) {
          std::int32_t count = -1;
          in >> count;
          counts.push_back(count);
        }
        DeleteFileW(outs[static_cast<std::size_t>(p)].c_str());
      }
      const auto text = read_file(txt());
      ASSERT_TRUE(text.has_value());
      const Tally found = tally(*text, root_utf8);
      std::size_t lost = 0;
      std::size_t cancelled = 0;
      for (int tree = 0; tree < kTrees; ++tree) {
        const std::int32_t count = counts[static_cast<std::size_t>(tree)];
        const std::size_t lines = found.lines[static_cast<std::size_t>(tree)];
        EXPECT_GE(count, 0) << "tree " << tree;
        EXPECT_EQ(lines, static_cast<std::size_t>(std::max(count, 0)))
            << "tree " << tree;
        if (count >= 0 && lines < static_cast<std::size_t>(count)) {
          lost += static_cast<std::size_t>(count) - lines;
        }
        if (count >= 0 && count < kTreeFiles) ++cancelled;
        if (!c.half_cancelled || tree % 2 == 0) {
          EXPECT_EQ(count, kTreeFiles) << "tree " << tree;
        }
      }
      EXPECT_EQ(found.bad, 0u);
      EXPECT_EQ(found.duplicates, 0u);
      std::printf(
          "writers: %s, round %d: %zu calls stopped early, %zu lines "
          "lost, %zu cut or fused, %zu twice\n",
          c.name, round, cancelled, lost, found.bad, found.duplicates);
      std::fflush(stdout);
    }
  }
}

}  // namespace
}  // namespace quelp::wintest
