// A results file's text taken apart into its lines, for the tests that read
// one back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelp::testing {

struct ResultLines {
  std::vector<std::string> lines;  // each whole line, without its LF
  std::string tail;                // what follows the last LF: a cut line
};

inline ResultLines result_lines(std::string_view text) {
  ResultLines result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != text.npos;
       start = end + 1) {
    result.lines.emplace_back(text.substr(start, end - start));
  }
  result.tail.assign(text.substr(start));
  return result;
}

}  // namespace quelp::testing
