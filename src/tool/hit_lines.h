// This search's lines, cut out of what the results file gains.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelp_search {

// Whole lines out of the bytes the results file gains; a line that is not
// whole yet waits for the next bytes. An empty line is no hit: it is the LF
// that the library puts after an earlier writer's broken last line.
class HitLines {
 public:
  // Adds what the file gained. Gives the lines that are now whole, each
  // without its LF, valid until the next add().
  const std::vector<std::string_view>& add(std::string_view bytes);
  // The lines given so far.
  [[nodiscard]] std::uint64_t count() const { return count_; }

 private:
  std::string buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ given out as lines
  std::vector<std::string_view> whole_;
  std::uint64_t count_ = 0;
};

// The path of a line "name SEP path": the path ends with the name, after
// a backslash or a slash. A comma in a name of the .csv file makes more
// than one cut possible; the first that fits is taken, and a line that
// none fits (a name that is not the end of its path) is cut at the first
// separator.
std::string_view path_of_line(std::string_view line, char separator);

}  // namespace quelp_search
