// The buffered writer that appends the lines of one search to the results
// file, each write under the file's guard when it can be had.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/handles.h"
#include "os/os.h"
#include "paths/text.h"
#include "results/result_line.h"
#include "results/results_format.h"
#include "results/results_guard.h"

namespace quelp {

inline constexpr std::size_t kResultsBufferSize = 8192;

class ResultsWriter {
 public:
  // Opens (or creates, empty) the file for appending only; none when the
  // file can be neither opened nor created, or when what the path names is
  // no disk file (a pipe or a device, which a link can name): an existing
  // file is untouched. Calls that select the same file, in any process,
  // take turns for each write through a lock on the file (ResultsGuard). A
  // write whose guard cannot be had goes ahead without it: every write is
  // of whole lines, and on Windows appends land whole at the end, so
  // writers do not cut each other's lines. When the file ends inside a line
  // as the first write comes, that write begins with an LF.
  [[nodiscard]] static std::optional<ResultsWriter> open(
      os::Os& os, PathView results_path, const ResultsFormat& format);

  // Appends one hit's line (a Shift_JIS line that cannot be encoded is
  // dropped, which is no failure). False when a write failed: the handle is
  // then closed and the bytes still pending are discarded.
  [[nodiscard]] bool write_hit(PathView hit_name, PathView hit_path);

  // The same for a hit whose path is `parent_dir` and `file_name` joined
  // (path_join): the line is byte for byte the one write_hit gives for the
  // joined path, without building it. `hit_name` is `file_name`, or empty
  // when the line is to carry no name. `folder_id`, when not 0, names
  // `parent_dir` as encoded_parent takes it.
  [[nodiscard]] bool write_listed_hit(PathView hit_name, PathView parent_dir,
                                      PathView file_name,
                                      std::uint64_t folder_id = 0);

  // Writes out the pending bytes and closes the file; false when that last
  // write failed (the file is closed all the same).
  [[nodiscard]] bool finish();

 private:
  ResultsWriter(os::Os& os, Path form, os::FileHandle file,
                const ResultsFormat& format);

  // Where the encoded name stands in a line: before the separator (the
  // hit's name; an empty name leaves that place empty), at the end of the
  // path (unless the folder part is the whole path), or both.
  struct NamePlaces {
    bool leads = true;
    bool ends_path = true;
  };

  enum class InPlace : std::uint8_t { put, unencodable, no_room };
  [[nodiscard]] InPlace put_line_in_place(const std::string& folder,
                                          PathView file_name, bool name_leads);
  [[nodiscard]] bool put_line(const std::string& folder, NamePlaces places);
  [[nodiscard]] bool flush();
  [[nodiscard]] bool write_guarded(const char* data, std::size_t size);
  [[nodiscard]] bool write_all(const char* data, std::size_t size);
  [[nodiscard]] bool fail();

  os::Os* os_;
  Path form_;  // the path as opened, for the test of the file's last bytes
  os::FileHandle file_;
  ResultsGuard guard_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pending_ = 0;
  char separator_;
  bool shift_jis_;
  bool tail_checked_ = false;  // the first write looked at the file's end
  FolderPartCache folder_part_;
  std::string name_;  // the hit's name, encoded
  std::string line_;  // a line too long for the buffer
};

}  // namespace quelp
