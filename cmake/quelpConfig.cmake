# CMake package of the quelp SDK: find_package(quelp CONFIG REQUIRED) gives
# the imported target quelp::quelp (quelp.dll, its header and the import
# library that suits the consumer's toolchain).
if(TARGET quelp::quelp)
  return()
endif()

get_filename_component(_quelp_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.."
                       ABSOLUTE)

# mingw-w64 links its own archive format; MSVC, clang-cl and clang in MSVC
# mode take the MSVC-style import library.
if(MINGW)
  set(_quelp_implib "${_quelp_prefix}/lib/libquelp.dll.a")
else()
  set(_quelp_implib "${_quelp_prefix}/lib/quelp.lib")
endif()

add_library(quelp::quelp SHARED IMPORTED)
set_target_properties(quelp::quelp PROPERTIES
  IMPORTED_LOCATION "${_quelp_prefix}/bin/quelp.dll"
  IMPORTED_IMPLIB "${_quelp_implib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_quelp_prefix}/include")

unset(_quelp_implib)
unset(_quelp_prefix)
