# clang in MSVC mode (x86_64-pc-windows-msvc), linking with lld-link. This
# machine has no MSVC runtime or Windows SDK, so CMake's probe programs are
# compiled but not linked, and no default libraries are added.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "No MSVC libraries here")
