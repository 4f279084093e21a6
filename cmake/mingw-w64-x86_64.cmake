# Cross-building quelp.dll for 64-bit Windows with the mingw-w64 posix
# toolchain. Test executables run under Wine through cmake/wine.sh, in a
# prefix inside the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELP_MINGW_TRIPLE})
# Tools such as objdump come from the host; headers and libraries from the
# target root only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUELP_WINE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/wine.sh")
# wine.sh decides where a build tree keeps its prefix.
execute_process(
  COMMAND "${QUELP_WINE_SCRIPT}" prefix "${CMAKE_BINARY_DIR}"
  OUTPUT_VARIABLE QUELP_WINE_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUELP_WINE_SCRIPT};run;${QUELP_WINE_PREFIX}")
