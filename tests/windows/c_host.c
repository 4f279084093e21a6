/* A C99 host: quelp.h compiles as C under -Wall -Wextra -Wpedantic -Werror
 * and the DLL links through its import library and answers. */
#include <stdio.h>

#include "quelp.h"

/* The method name is a wide literal of 19 characters in C as in C++. */
static const wchar_t kMethod[] = QUELP_METHOD_NAME;
typedef char
    method_has_19_characters[sizeof kMethod / sizeof kMethod[0] == 20 ? 1 : -1];

int main(void) {
  volatile int32_t cancel = 0;
  int failures = 0;
  /* One character short of the method name. */
  const int32_t wrong = search_quelp(L"quelp-search-metho", L".", NULL, NULL,
                                     -1, 0, 0, 0, &cancel);
  const int32_t none = search_quelp(NULL, NULL, NULL, NULL, -1, 0, 0, 0, NULL);
  if (wrong != QUELP_STATUS_BAD_METHOD) {
    fprintf(stderr, "wrong method: got %d, want %d\n", (int)wrong,
            QUELP_STATUS_BAD_METHOD);
    ++failures;
  }
  if (none != QUELP_STATUS_BAD_METHOD) {
    fprintf(stderr, "null method: got %d, want %d\n", (int)none,
            QUELP_STATUS_BAD_METHOD);
    ++failures;
  }
  if (cancel != 0) {
    fprintf(stderr, "the cancel word was written\n");
    ++failures;
  }
  (void)kMethod;
  return failures == 0 ? 0 : 1;
}
