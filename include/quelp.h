/* quelp: a depth-first file search that appends its hits to a results file
 * on the user's Desktop.
 *
 * One call, search_quelp, does the whole search on the calling thread and
 * returns the hit count or a negative status. It keeps no pointer after it
 * returns, never writes through its arguments, and holds nothing between
 * calls. Valid C and C++. */
#ifndef QUELP_H
#define QUELP_H

#include <stddef.h> /* wchar_t in C */
#include <stdint.h>

#define QUELP_VERSION_MAJOR 1
#define QUELP_VERSION_MINOR 0
#define QUELP_VERSION_PATCH 2
#define QUELP_VERSION_BUILD 0
#define QUELP_VERSION_STRING "1.0.2.0"

/* The value every call must pass as `method` (19 ASCII characters). */
#define QUELP_METHOD_NAME L"quelp-search-method"

/* Status codes. A result of 0 or more is the hit count of a search that ran
 * to its end or was cancelled through the cancel word. */
/* The method is null, not well-formed UTF-16 or not QUELP_METHOD_NAME. */
#define QUELP_STATUS_BAD_METHOD (-99)
/* The root is null, cannot be examined, or is not a folder (links followed). */
#define QUELP_STATUS_BAD_ROOT (-1)
/* The user's profile folder is unavailable; no file was touched. */
#define QUELP_STATUS_NO_PROFILE (-19)
/* The user's Desktop folder is unavailable; no file was touched. */
#define QUELP_STATUS_NO_DESKTOP (-18)
/* The results file could be neither opened nor created; nothing searched. */
#define QUELP_STATUS_OPEN_FAILED (-20)
/* Writing a hit's line failed, or the results file's guard (the mutex that
 * writers of that file take turns on) could not be had for it; the file
 * keeps the bytes that reached it. */
#define QUELP_STATUS_WRITE_FAILED (-21)
/* The final write of the buffered lines failed, or its guard could not be
 * had; as for WRITE_FAILED. */
#define QUELP_STATUS_FINISH_FAILED (-22)
/* Memory ran out; the search stopped, released everything and the file keeps
 * the whole lines that reached it before. */
#define QUELP_STATUS_OUT_OF_MEMORY (-30)

#if defined(_WIN32)
#if defined(QUELP_BUILDING_DLL)
#define QUELP_API __declspec(dllexport)
#else
#define QUELP_API __declspec(dllimport)
#endif
#define QUELP_CALL __cdecl
#else
#define QUELP_API
#define QUELP_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* method        QUELP_METHOD_NAME.
 * root_dir      the folder to search; relative paths use the current folder.
 * ext_filter    null for none; otherwise the extension without a dot, lower
 *               case ("jpg" matches Photo.JPG); "" matches names ending in '.'.
 * name_keyword  null or "" for none; a case-sensitive part of the name.
 * min_size_mib  minimum file size in MiB; -1 for none.
 * csv_output    0: tab-separated results_search.txt; else results_search.csv.
 * sjis_output   1: Shift_JIS lines; any other value: UTF-8.
 * include_dirs  only the lowest bit counts: 1 lets folders be hits.
 * cancel_flag   null, or a word the host sets to 1 to stop the search. */
QUELP_API int32_t QUELP_CALL
search_quelp(const wchar_t* method, const wchar_t* root_dir,
             const wchar_t* ext_filter, const wchar_t* name_keyword,
             int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
             uint8_t include_dirs, const volatile int32_t* cancel_flag);

#ifdef __cplusplus
}
#endif

#endif /* QUELP_H */
