// quelp-stdin-closer FILE LINES COMMAND_LINE: starts COMMAND_LINE as a
// Windows host does that cannot signal its child (VBA's WScript.Shell.Exec):
// stdin an anonymous pipe, stdout and stderr this program's own. Once FILE
// holds at least LINES line feeds it closes its end of the pipe, then waits
// for the child and ends with the child's exit code.
// Exit code 125 when the child cannot be started, 124 when FILE never holds
// LINES lines within 60 s, 2 for bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Line feeds in the file now; 0 while it cannot be read.
unsigned long line_feeds(const wchar_t* path) {
  const HANDLE file =
      CreateFileW(path, GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned long count = 0;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) count += buffer[i] == '\n' ? 1 : 0;
  }
  CloseHandle(file);
  return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: quelp-stdin-closer FILE LINES COMMAND_LINE\n", stderr);
    return 2;
  }
  const unsigned long lines = std::wcstoul(argv[2], nullptr, 10);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return 125;
  // Only the child's end is inherited.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  std::wstring command = argv[3];
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &child)) {
    return 125;
  }
  CloseHandle(read_end);
  CloseHandle(child.hThread);
  int code = 0;
  for (int i = 0; i < 6000 && line_feeds(argv[1]) < lines; ++i) {
    if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  if (line_feeds(argv[1]) < lines) code = 124;
  CloseHandle(write_end);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hProcess);
  return code != 0 ? code : static_cast<int>(exit_code);
}
