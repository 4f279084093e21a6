# The host ecosystems' own packages, made by the build beside the SDK ZIP in
# build/windows/package (tools/package.sh):
#
#   quelp-<version>-py3-none-win_amd64.whl   pip install: the quelp package
#                                            with quelp.dll beside it
#   Quelp.Native.<version>.nupkg             PackageReference or
#                                            packages.config: quelp.dll for
#                                            win-x64, the .NET assemblies,
#                                            targets
#
# Both hold the one stripped quelp.dll that the ZIP holds too (install.cmake
# installs this file): each strip stamps a new PE time and checksum, so it
# is stripped once. The wheel is written by packaging/wheel.py with
# Python's standard library only, the NuGet package by dotnet pack.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(quelp_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(quelp_host_package_dir "${CMAKE_BINARY_DIR}/package")
# quelp_stripped_dll: see install.cmake.
set(quelp_wheel
    "${quelp_host_package_dir}/quelp-${PROJECT_VERSION}-py3-none-win_amd64.whl")
# quelp_nuget_version: see install.cmake.
set(quelp_nupkg
    "${quelp_host_package_dir}/Quelp.Native.${quelp_nuget_version}.nupkg")
set(quelp_licence "${PROJECT_SOURCE_DIR}/LICENSE")
set(quelp_notice
    "${PROJECT_SOURCE_DIR}/third_party/whatwg/LICENSE-BSD-3-Clause.txt")

add_custom_command(
  OUTPUT "${quelp_stripped_dll}"
  COMMAND "${CMAKE_STRIP}" -o "${quelp_stripped_dll}" "$<TARGET_FILE:quelp>"
  DEPENDS quelp
  COMMENT "Stripping quelp.dll for the host packages"
  VERBATIM)

configure_file("${quelp_packaging}/README-python.md.in"
               "${CMAKE_BINARY_DIR}/packaging/README-python.md" @ONLY)
add_custom_command(
  OUTPUT "${quelp_wheel}"
  COMMAND "${Python3_EXECUTABLE}" "${quelp_packaging}/wheel.py"
          --version "${PROJECT_VERSION}"
          --module "${PROJECT_SOURCE_DIR}/bindings/quelp.py"
          --dll "${quelp_stripped_dll}"
          --readme "${CMAKE_BINARY_DIR}/packaging/README-python.md"
          --license "${quelp_licence}" --license "${quelp_notice}"
          --out "${quelp_host_package_dir}"
  DEPENDS "${quelp_stripped_dll}" "${quelp_packaging}/wheel.py"
          "${quelp_packaging}/deterministic_zip.py"
          "${PROJECT_SOURCE_DIR}/bindings/quelp.py"
          "${CMAKE_BINARY_DIR}/packaging/README-python.md" "${quelp_licence}"
          "${quelp_notice}"
  COMMENT "Making the Python wheel"
  VERBATIM)

# The NuGet package is the SDK project's (bindings/dotnet), packed by the
# .NET SDK with this DLL; its intermediate files stay in this build tree.
find_program(QUELP_DOTNET dotnet REQUIRED)
set(quelp_dotnet_project "${PROJECT_SOURCE_DIR}/bindings/dotnet/Quelp.Native")
add_custom_command(
  OUTPUT "${quelp_nupkg}"
  COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1
          DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
          MSBUILDDISABLENODEREUSE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
          "${QUELP_DOTNET}" pack "${quelp_dotnet_project}" --configuration Release
          --nologo --verbosity quiet "-p:QuelpDll=${quelp_stripped_dll}"
          --output "${quelp_host_package_dir}"
          --artifacts-path "${CMAKE_BINARY_DIR}/dotnet"
          # No compiler or MSBuild process outlives the build step.
          -nodeReuse:false -p:UseSharedCompilation=false
  DEPENDS "${quelp_stripped_dll}" "${quelp_dotnet_project}/Quelp.Native.csproj"
          "${PROJECT_SOURCE_DIR}/bindings/QuelpNative.cs"
          "${quelp_packaging}/Quelp.Native.targets"
          "${quelp_packaging}/README-nuget.md" "${quelp_licence}"
          "${quelp_notice}" "${PROJECT_SOURCE_DIR}/CMakeLists.txt"
  COMMENT "Making the NuGet package (dotnet pack)"
  VERBATIM)

add_custom_target(quelp_host_packages ALL
                  DEPENDS "${quelp_wheel}" "${quelp_nupkg}")
