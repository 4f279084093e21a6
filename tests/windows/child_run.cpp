#include "windows/child_run.h"

#include <gtest/gtest.h>

#include "windows/win_support.h"

namespace quelp::wintest {

ChildRun::ChildRun(std::wstring_view test, const Environment& environment) {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=";
  command += test;
  // The child inherits this process's variables as they are at its start.
  for (const auto& [name, value] : environment) {
    SetEnvironmentVariableW(name.c_str(), value.c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                     nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = KernelHandle(process.hProcess);
  }
  for (const auto& [name, value] : environment) {
    SetEnvironmentVariableW(name.c_str(), nullptr);
  }
}

ChildRun::~ChildRun() {
  if (process_.valid() && WaitForSingleObject(process_.get(), 0) != 0) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 10000);
  }
}

std::optional<DWORD> ChildRun::exit_code(DWORD milliseconds) {
  if (!process_.valid() ||
      WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 1;
  if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
  return code;
}

std::int64_t sum_of_children(std::vector<ChildRun>& children,
                             const std::vector<std::wstring>& sums) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < children.size() && i < sums.size(); ++i) {
    EXPECT_EQ(children[i].exit_code(120000), DWORD{0}) << "child " << i;
    const auto text = read_file(sums[i]);
    EXPECT_TRUE(text.has_value() && !text->empty()) << "child " << i;
    if (text && !text->empty()) sum += std::stoll(*text);
    DeleteFileW(sums[i].c_str());
  }
  return sum;
}

}  // namespace quelp::wintest
