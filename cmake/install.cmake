# The SDK that `cmake --install` lays out and CPack zips:
#
#   bin/       quelp.dll, quelp-search.exe
#   include/   quelp.h
#   lib/       libquelp.dll.a (mingw-w64), quelp.lib (MSVC-style),
#              cmake/quelp/ (find_package(quelp CONFIG))
#   bindings/  declarations for C#, Python, VBA and Delphi
#   examples/  a search-and-cancel program per host language
#   docs/      abi.md
#   README.md (the user's, from packaging/), CHANGELOG.md, LICENSE,
#   third_party/whatwg/ (the Shift_JIS table's licence)
#
# Every version number in it, the package's file name included, is the
# project version.
include(CMakePackageConfigHelpers)

# The sample tool carries a version resource with the DLL's numbers.
target_sources(quelp_search PRIVATE
  "${PROJECT_SOURCE_DIR}/src/tool/quelp_search.rc")
set_source_files_properties("${PROJECT_SOURCE_DIR}/src/tool/quelp_search.rc"
  PROPERTIES COMPILE_DEFINITIONS
  "QUELP_RC_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};QUELP_RC_VERSION_MINOR=${PROJECT_VERSION_MINOR};QUELP_RC_VERSION_PATCH=${PROJECT_VERSION_PATCH};QUELP_RC_VERSION_BUILD=${PROJECT_VERSION_TWEAK}")

# An MSVC-style import library, made from the .def that shapes the DLL's
# exports, so that MSVC and clang hosts link without mingw's archive. MSVC's
# own link makes quelp.lib, installed with the DLL.
if(NOT MSVC)
  # GNU dlltool (MSYS2) takes the same options.
  find_program(QUELP_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 dlltool REQUIRED)
  set(quelp_msvc_implib "${CMAKE_BINARY_DIR}/lib/quelp.lib")
  add_custom_command(
    OUTPUT "${quelp_msvc_implib}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/lib"
    COMMAND "${QUELP_DLLTOOL}" -m i386:x86-64
            -d "${PROJECT_SOURCE_DIR}/src/dll/quelp.def"
            -l "${quelp_msvc_implib}"
    DEPENDS "${PROJECT_SOURCE_DIR}/src/dll/quelp.def"
    COMMENT "Making the MSVC-style import library quelp.lib"
    VERBATIM)
  add_custom_target(quelp_msvc_implib ALL DEPENDS "${quelp_msvc_implib}")
endif()

install(TARGETS quelp_search RUNTIME DESTINATION bin)
if(MSVC)
  install(TARGETS quelp RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
else()
  # One quelp.dll, byte for byte, in the ZIP, the wheel and the NuGet
  # package: stripped once (host_packages.cmake), since each strip stamps a
  # new PE time and checksum; install(PROGRAMS) does not strip it again.
  set(quelp_stripped_dll "${CMAKE_BINARY_DIR}/packaging/quelp.dll")
  install(TARGETS quelp ARCHIVE DESTINATION lib)
  install(PROGRAMS "${quelp_stripped_dll}" DESTINATION bin)
endif()
if(NOT MSVC)
  install(FILES "${quelp_msvc_implib}" DESTINATION lib)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/include/quelp.h" DESTINATION include)

write_basic_package_version_file(
  "${CMAKE_BINARY_DIR}/quelpConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_SOURCE_DIR}/cmake/quelpConfig.cmake"
              "${CMAKE_BINARY_DIR}/quelpConfigVersion.cmake"
        DESTINATION lib/cmake/quelp)

install(FILES "${PROJECT_SOURCE_DIR}/bindings/QuelpNative.cs"
              "${PROJECT_SOURCE_DIR}/bindings/quelp.py"
              "${PROJECT_SOURCE_DIR}/bindings/Quelp.pas"
        DESTINATION bindings)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/hosts/" DESTINATION examples
        PATTERN "*.bas" EXCLUDE)
# The VBA editor's Import wants CRLF line ends: the .bas files get them
# here, whatever line ends the checkout gave them.
set(quelp_vba_modules
  bindings/Quelp.bas bindings
  examples/hosts/vba/SearchAndCancel.bas examples/vba)
while(quelp_vba_modules)
  list(POP_FRONT quelp_vba_modules module destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/${module}")
  file(READ "${PROJECT_SOURCE_DIR}/${module}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${CMAKE_BINARY_DIR}/packaging/crlf/${module}" "${text}")
  install(FILES "${CMAKE_BINARY_DIR}/packaging/crlf/${module}"
          DESTINATION "${destination}")
endwhile()
install(FILES "${PROJECT_SOURCE_DIR}/docs/abi.md" DESTINATION docs)
# NuGet drops a fourth version part of 0 from its file names.
string(REGEX REPLACE "\\.0$" "" quelp_nuget_version "${PROJECT_VERSION}")
# The ZIP's README is the user's, not the developers' one of the repository.
# It names its versions as a reader sees them, so each must be this one.
set(quelp_sdk_readme "${PROJECT_SOURCE_DIR}/packaging/README-sdk.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${quelp_sdk_readme}")
file(READ "${quelp_sdk_readme}" text)
string(REGEX MATCHALL "[0-9]+\\.[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${text}")
foreach(version IN LISTS versions)
  if(NOT version STREQUAL PROJECT_VERSION AND
     NOT version STREQUAL quelp_nuget_version)
    message(FATAL_ERROR "packaging/README-sdk.md names version ${version}; "
      "the project version is ${PROJECT_VERSION} (NuGet ${quelp_nuget_version})")
  endif()
endforeach()
install(FILES "${quelp_sdk_readme}" DESTINATION . RENAME README.md)
install(FILES "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/LICENSE"
        DESTINATION .)
# The DLL holds a table made from the WHATWG index: its notice travels along.
install(FILES "${PROJECT_SOURCE_DIR}/third_party/whatwg/LICENSE-BSD-3-Clause.txt"
              "${PROJECT_SOURCE_DIR}/third_party/whatwg/README.md"
        DESTINATION third_party/whatwg)

set(CPACK_PACKAGE_NAME quelp)
set(CPACK_PACKAGE_VENDOR "the quelp developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "quelp-${PROJECT_VERSION}-win64")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)
# Taken before CPack, which leaves the source package's name in the variable.
set(quelp_zip "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
include(CPack)
# The Python wheel and the NuGet package, beside the ZIP.
# (They strip the DLL with binutils: not with MSVC.)
set(quelp_packages "${quelp_zip}")
if(NOT MSVC)
  include("${CMAKE_CURRENT_LIST_DIR}/host_packages.cmake")
  list(APPEND quelp_packages "${quelp_wheel}" "${quelp_nupkg}")
endif()
# What packaging makes, one path a line, so that tools/package.sh need not
# know how the file names are formed.
list(JOIN quelp_packages "\n" quelp_package_lines)
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/package-files.txt"
     CONTENT "${quelp_package_lines}\n" @ONLY)
