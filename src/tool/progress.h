// The time a run has taken, and the progress line that shows it on a
// console.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace quelp_search {

// "1.5" for seconds 1.46 and decimals 1.
std::wstring seconds_text(double seconds, int decimals);

class Stopwatch {
 public:
  Stopwatch();
  [[nodiscard]] double seconds() const;

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

// One line on stderr, drawn over again in place; it writes nothing when it
// is not shown. clear() blanks it, so that other text can be written.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { clear(); }

  void draw(std::wstring text);
  void clear();

 private:
  bool shown_;
  std::size_t drawn_ = 0;  // the length of the line on the screen
};

}  // namespace quelp_search
