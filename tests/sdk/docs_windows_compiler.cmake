# The compiler of a Windows machine, for the cmake commands of the docs
# (tests/sdk/docs_test.py): mingw-w64, finding packages wherever the
# command says, as on Windows; the project's own toolchain file roots
# package searches in the mingw sysroot instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
