/* A stand-in for quelp.dll on Linux, with search_quelp's C signature, for
 * the bindings whose runtimes exist here only for Linux (Python, Mono). It
 * records how each argument arrived, so that a test can compare that with
 * what the binding was given.
 *
 * Texts arrive as the binding's runtime makes them: UTF-16 from Mono's
 * LPWStr, wchar_t (4 bytes on Linux) from ctypes' c_wchar_p; the test tells
 * the stub which with stub_set_unit_size.
 *
 * A call returns what stub_set_result set (42 at first), except that a call
 * whose root is "wait-for-cancel" waits up to 10 s for the cancel word to
 * become 1, reading it as the DLL does, and returns 1 if it did, else -1.
 * After stub_set_lines(folder, bytes), each call first appends those bytes
 * to results_search.txt (.csv when csv_output is not 0) in that folder, as
 * the DLL appends its lines to the file on the Desktop. */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static int unit_size = 2;
static int32_t result = 42;
static char report[8192];
static char lines_folder[4096];
static char lines[8192];

void stub_set_unit_size(int32_t size) { unit_size = size; }

void stub_set_result(int32_t status) { result = status; }

const char* stub_report(void) { return report; }

void stub_set_lines(const char* folder, const char* bytes) {
  snprintf(lines_folder, sizeof lines_folder, "%s", folder ? folder : "");
  snprintf(lines, sizeof lines, "%s", bytes ? bytes : "");
}

static void append_lines(int32_t csv_output) {
  if (lines_folder[0] == 0) return;
  char path[4200];
  snprintf(path, sizeof path, "%s/results_search.%s", lines_folder,
           csv_output ? "csv" : "txt");
  FILE* file = fopen(path, "ab");
  if (file == NULL) return;
  fputs(lines, file);
  fclose(file);
}

static uint32_t unit_at(const void* text, size_t i) {
  if (unit_size == 4) return ((const uint32_t*)text)[i];
  return ((const uint16_t*)text)[i];
}

/* The text in printable ASCII, quotes and other units as \uXXXX; "null"
 * for a null pointer. */
static void describe(char* out, size_t size, const void* text) {
  if (text == NULL) {
    snprintf(out, size, "null");
    return;
  }
  size_t used = 0;
  out[used++] = '"';
  for (size_t i = 0; unit_at(text, i) != 0 && used + 12 < size; ++i) {
    const uint32_t unit = unit_at(text, i);
    if (unit >= 0x20 && unit < 0x7F && unit != '"') {
      out[used++] = (char)unit;
    } else {
      used += (size_t)snprintf(out + used, size - used, "\\u%04X", unit);
    }
  }
  out[used++] = '"';
  out[used] = 0;
}

static int waits_for_cancel(const void* root) {
  static const char wanted[] = "wait-for-cancel";
  if (root == NULL) return 0;
  for (size_t i = 0; i < sizeof wanted; ++i) {
    if (unit_at(root, i) != (uint32_t)(unsigned char)wanted[i]) return 0;
  }
  return 1;
}

int32_t search_quelp(const void* method, const void* root_dir,
                     const void* ext_filter, const void* name_keyword,
                     int32_t min_size_mib, int32_t csv_output,
                     int32_t sjis_output, uint8_t include_dirs,
                     const volatile int32_t* cancel_flag) {
  char texts[4][256];
  describe(texts[0], sizeof texts[0], method);
  describe(texts[1], sizeof texts[1], root_dir);
  describe(texts[2], sizeof texts[2], ext_filter);
  describe(texts[3], sizeof texts[3], name_keyword);
  char cancel[32];
  if (cancel_flag == NULL) {
    snprintf(cancel, sizeof cancel, "null");
  } else {
    snprintf(cancel, sizeof cancel, "%d", (int)*cancel_flag);
  }
  snprintf(report, sizeof report,
           "method=%s root=%s ext=%s keyword=%s min=%d csv=%d sjis=%d "
           "dirs=%u cancel=%s",
           texts[0], texts[1], texts[2], texts[3], (int)min_size_mib,
           (int)csv_output, (int)sjis_output, (unsigned)include_dirs, cancel);
  append_lines(csv_output);
  if (!waits_for_cancel(root_dir) || cancel_flag == NULL) return result;
  const atomic_int* word = (const atomic_int*)(const void*)cancel_flag;
  const time_t deadline = time(NULL) + 10;
  while (time(NULL) < deadline) {
    if (atomic_load_explicit(word, memory_order_relaxed) == 1) return 1;
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  return -1;
}
