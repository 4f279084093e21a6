#include "tool/progress.h"

#include <cwchar>

#include "tool/console.h"

namespace quelp_search {

std::wstring seconds_text(double seconds, int decimals) {
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof text[0], L"%.*f", decimals, seconds);
  return text;
}

Stopwatch::Stopwatch() {
  QueryPerformanceFrequency(&frequency_);
  QueryPerformanceCounter(&start_);
}

double Stopwatch::seconds() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - start_.QuadPart) /
         static_cast<double>(frequency_.QuadPart);
}

void ProgressLine::draw(std::wstring text) {
  if (!shown_) return;
  // Spaces cover what is left of a longer line before.
  const std::size_t length = text.size();
  if (length < drawn_) text.append(drawn_ - length, L' ');
  drawn_ = length;
  err(L"\r" + text);
}

void ProgressLine::clear() {
  if (drawn_ == 0) return;
  err(L"\r" + std::wstring(drawn_, L' ') + L"\r");
  drawn_ = 0;
}

}  // namespace quelp_search
