// The results file on the Desktop and the buffered writer that appends the
// lines of one search to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/handles.h"
#include "os/os.h"
#include "paths/text.h"

namespace quelp {

inline constexpr std::size_t kResultsBufferSize = 8192;

// How long one write waits for the writers of other calls before it goes
// ahead unguarded (and the call stops guarding): a stuck holder must not
// stall the search.
inline constexpr std::uint32_t kResultsGuardTimeoutMs = 10000;

// The Desktop path joined with results_search.txt (csv_output 0) or
// results_search.csv (any other value).
[[nodiscard]] Path results_path(PathView desktop, std::int32_t csv_output);

// The name of the mutex that every call appending to the file whose system
// form is `form` holds around each write: "Local\quelp-results-" and a
// hash of the path with the extended-length prefix taken off, '/' read as
// '\' and ASCII letters upper-cased, so that spellings of one path agree.
[[nodiscard]] Path results_guard_name(PathView form);

class ResultsWriter {
 public:
  // Opens (or creates, empty) the file for appending only; none when the
  // file can be neither opened nor created. An existing file is untouched.
  // Calls that select the same file, in any process, take turns for each
  // write through a named mutex, so that no line is lost or torn; a mutex
  // that cannot be made leaves the writes unguarded. When the file ends
  // inside a line as the first write comes, that write begins with an LF.
  [[nodiscard]] static std::optional<ResultsWriter> open(
      os::Os& os, PathView results_path, std::int32_t csv_output,
      std::int32_t sjis_output);

  // Appends one hit's line (a Shift_JIS line that cannot be encoded is
  // dropped, which is no failure). False when a write failed: the handle is
  // then closed and the bytes still pending are discarded.
  [[nodiscard]] bool write_hit(PathView hit_name, PathView hit_path);

  // Writes out the pending bytes and closes the file; false when that last
  // write failed (the file is closed all the same).
  [[nodiscard]] bool finish();

 private:
  ResultsWriter(os::Os& os, Path form, os::FileHandle file,
                os::FileHandle guard, std::int32_t csv_output,
                std::int32_t sjis_output);

  [[nodiscard]] bool put(const std::string& bytes);
  [[nodiscard]] bool flush();
  [[nodiscard]] bool write_guarded(const char* data, std::size_t size);
  [[nodiscard]] bool write_all(const char* data, std::size_t size);
  [[nodiscard]] bool fail();

  os::Os* os_;
  Path form_;  // the path as opened, for the test of the file's last byte
  os::FileHandle file_;
  os::FileHandle guard_;  // the named mutex; invalid when unguarded
  std::unique_ptr<char[]> buffer_;
  std::size_t pending_ = 0;
  char separator_;
  bool shift_jis_;
  bool tail_checked_ = false;  // the first write looked at the file's end
  std::string line_;
  std::string encoded_;
};

}  // namespace quelp
