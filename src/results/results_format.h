// How the results file of one search is named and its lines are written,
// decided once from the host's csv_output and sjis_output.
#pragma once

#include <cstdint>

#include "paths/text.h"

namespace quelp {

struct ResultsFormat {
  PathView file_name = u"results_search.txt";
  char separator = '\t';
  bool shift_jis = false;
};

// csv_output 0: tab-separated results_search.txt, any other value
// comma-separated results_search.csv; Shift_JIS only for sjis_output 1,
// since a language's true may arrive as -1.
[[nodiscard]] ResultsFormat results_format(std::int32_t csv_output,
                                           std::int32_t sjis_output);

// The Desktop path joined with the format's file name.
[[nodiscard]] Path results_path(PathView desktop, const ResultsFormat& format);

}  // namespace quelp
