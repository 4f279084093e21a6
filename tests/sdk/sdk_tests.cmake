# Tests of what a user of the SDK gets, under the Windows tier: the ZIP, hosts
# built against the unpacked ZIP with mingw-w64 and with clang in MSVC mode,
# the host declarations in bindings/, and the READMEs' command blocks run as
# written.
set(quelp_sdk_dir "${CMAKE_CURRENT_LIST_DIR}")
set(quelp_sdk_out "${CMAKE_BINARY_DIR}/sdk-test")
set(quelp_sdk_unpacked
    "${quelp_sdk_out}/package/unpacked/quelp-${PROJECT_VERSION}-win64")
find_program(QUELP_NM NAMES llvm-nm llvm-nm-14 REQUIRED)

add_test(NAME sdk_package_zip
         COMMAND bash "${quelp_sdk_dir}/package_test.sh" "${CMAKE_CPACK_COMMAND}"
                 "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
                 "${quelp_sdk_out}/package" "${PROJECT_VERSION}"
                 "${QUELP_NM}" "${QUELP_OBJDUMP}" "${CMAKE_RC_COMPILER}")
set_tests_properties(sdk_package_zip PROPERTIES
  FIXTURES_SETUP quelp_sdk_package TIMEOUT 300)

# Hosts that find quelp through its CMake package in the unpacked ZIP. The
# mingw toolchain file roots package searches in the mingw sysroot, so that
# consumer names the package folder itself, as a cross-building user would.
add_test(NAME sdk_mingw_host_from_the_package
         COMMAND bash "${quelp_sdk_dir}/consumer_test.sh" "${CMAKE_COMMAND}"
                 "${QUELP_WINE_SCRIPT}" "${QUELP_WINE_PREFIX}"
                 "${quelp_sdk_out}/mingw-host" libquelp.dll.a
                 "${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
                 "-Dquelp_DIR=${quelp_sdk_unpacked}/lib/cmake/quelp")
add_test(NAME sdk_clang_msvc_host_from_the_package
         COMMAND bash "${quelp_sdk_dir}/consumer_test.sh" "${CMAKE_COMMAND}"
                 "${QUELP_WINE_SCRIPT}" "${QUELP_WINE_PREFIX}"
                 "${quelp_sdk_out}/clang-msvc-host" quelp.lib
                 "${quelp_sdk_dir}/clang-msvc.cmake"
                 "-DCMAKE_PREFIX_PATH=${quelp_sdk_unpacked}")
set_tests_properties(
  sdk_mingw_host_from_the_package sdk_clang_msvc_host_from_the_package
  PROPERTIES FIXTURES_REQUIRED "quelp_sdk_package;wine_prefix"
             RESOURCE_LOCK quelp_desktop TIMEOUT 300)

# The host declarations. Delphi's: Free Pascal builds a win64 host in Delphi
# mode that calls the real DLL under Wine. C# and Python: their runtimes
# exist here for Linux only, so they call a stand-in with the same C
# signature that reports how each argument arrived. VBA's is reviewed only.
add_test(NAME sdk_binding_delphi_unit_with_free_pascal
         COMMAND bash "${quelp_sdk_dir}/bindings/pascal_binding_test.sh"
                 "${QUELP_WINE_SCRIPT}" "${QUELP_WINE_PREFIX}"
                 "$<TARGET_FILE:quelp>" "${quelp_sdk_out}/bindings")
set_tests_properties(sdk_binding_delphi_unit_with_free_pascal PROPERTIES
  FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK quelp_desktop TIMEOUT 300)
foreach(language IN ITEMS python csharp)
  add_test(NAME sdk_binding_${language}_marshalling
           COMMAND bash "${quelp_sdk_dir}/bindings/stub_bindings_test.sh"
                   ${language} "${quelp_sdk_out}/bindings")
  set_tests_properties(sdk_binding_${language}_marshalling PROPERTIES
    TIMEOUT 120)
endforeach()

# The wheel and the NuGet package (cmake/host_packages.cmake), with the C#
# and Python examples against the stand-in library, and their DLL against
# the ZIP's.
add_test(NAME sdk_wheel_and_nuget_package
         COMMAND bash "${quelp_sdk_dir}/host_packages_test.sh"
                 "${quelp_wheel}" "${quelp_nupkg}" "${PROJECT_VERSION}"
                 "${QUELP_OBJDUMP}" "${quelp_sdk_out}/host-packages"
                 "${quelp_sdk_unpacked}/bin/quelp.dll")
set_tests_properties(sdk_wheel_and_nuget_package PROPERTIES
  FIXTURES_REQUIRED quelp_sdk_package TIMEOUT 120)
# The NuGet package's targets in classic projects, built by Mono's xbuild.
add_test(NAME sdk_nuget_targets_in_classic_projects
         COMMAND bash "${quelp_sdk_dir}/host_packages_msbuild_test.sh"
                 "${quelp_nupkg}" "${quelp_sdk_out}/nuget-targets")
set_tests_properties(sdk_nuget_targets_in_classic_projects PROPERTIES
  TIMEOUT 120)

# The C example, built like any host of the DLL, searching and cancelling
# under Wine on Japanese roots. (The Delphi one runs in the Free Pascal test
# above.)
add_executable(quelp_example_c
  "${PROJECT_SOURCE_DIR}/examples/hosts/c/search_and_cancel.c")
set_target_properties(quelp_example_c PROPERTIES
  OUTPUT_NAME search_and_cancel C_STANDARD 99 C_STANDARD_REQUIRED ON
  C_EXTENSIONS OFF)
target_link_options(quelp_example_c PRIVATE -static)
target_link_libraries(quelp_example_c PRIVATE quelp quelp_warnings)
# The same source as a C++ program, as a C++ host builds it.
configure_file("${PROJECT_SOURCE_DIR}/examples/hosts/c/search_and_cancel.c"
               "${CMAKE_CURRENT_BINARY_DIR}/search_and_cancel.cpp" COPYONLY)
add_executable(quelp_example_cpp
  "${CMAKE_CURRENT_BINARY_DIR}/search_and_cancel.cpp")
set_target_properties(quelp_example_cpp PROPERTIES
  OUTPUT_NAME search_and_cancel_cpp)
target_link_options(quelp_example_cpp PRIVATE -static)
target_link_libraries(quelp_example_cpp PRIVATE quelp quelp_warnings)
foreach(language IN ITEMS c cpp)
  add_test(NAME sdk_example_${language}_search_and_cancel
           COMMAND bash "${quelp_sdk_dir}/examples_test.sh"
                   "${QUELP_WINE_SCRIPT}" "${QUELP_WINE_PREFIX}"
                   "$<TARGET_FILE:quelp_example_${language}>")
  set_tests_properties(sdk_example_${language}_search_and_cancel PROPERTIES
    FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK quelp_desktop TIMEOUT 120)
endforeach()

# The docs as a user follows them: each document's command blocks run as
# written on the packages (tests/sdk/docs_test.py), the ZIP's README as the
# ZIP holds it. The developers' guide names the repository's files, not the
# SDK's.
set(quelp_documents
  readme README.md "${PROJECT_SOURCE_DIR}/README.md" users
  contributing CONTRIBUTING.md "${PROJECT_SOURCE_DIR}/CONTRIBUTING.md" developers
  zip_readme "the ZIP's README.md" "${quelp_sdk_unpacked}/README.md" users)
while(quelp_documents)
  list(POP_FRONT quelp_documents name title document readers)
  set(paths_in)
  if(readers STREQUAL "developers")
    set(paths_in --repository "${PROJECT_SOURCE_DIR}")
  endif()
  add_test(NAME sdk_docs_${name}
           COMMAND "${Python3_EXECUTABLE}" "${quelp_sdk_dir}/docs_test.py"
                   "${document}" --name "${title}" ${paths_in}
                   --sdk "quelp-${PROJECT_VERSION}-win64"
                   --packages "${quelp_sdk_out}/package/quelp-${PROJECT_VERSION}-win64.zip"
                              "${quelp_wheel}" "${quelp_nupkg}"
                   --work "${quelp_sdk_out}/docs-${name}"
                   --wine-script "${QUELP_WINE_SCRIPT}"
                   --prefix "${QUELP_WINE_PREFIX}"
                   --toolchain "${quelp_sdk_dir}/docs_windows_compiler.cmake")
  set_tests_properties(sdk_docs_${name} PROPERTIES
    FIXTURES_REQUIRED "quelp_sdk_package;wine_prefix"
    RESOURCE_LOCK quelp_desktop TIMEOUT 300)
endwhile()
