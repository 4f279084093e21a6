#include "results/results_format.h"

#include "paths/path.h"

namespace quelp {

ResultsFormat results_format(std::int32_t csv_output,
                             std::int32_t sjis_output) {
  ResultsFormat format;
  if (csv_output != 0) {
    format.file_name = u"results_search.csv";
    format.separator = ',';
  }
  format.shift_jis = sjis_output == 1;
  return format;
}

Path results_path(PathView desktop, const ResultsFormat& format) {
  return path_join(desktop, format.file_name);
}

}  // namespace quelp
