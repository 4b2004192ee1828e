# The Windows programs, cross-built with mingw-w64 against the real Win32 headers
# (preset "windows", toolchain cmake/mingw-w64.cmake) and tested under Wine:
#   bvn_boost.exe   the worker, as users run it beside the module;
#   test_win32.exe  the tests of the module's Windows-facing code (tests/win32), with
#                   the resource script compiled by the platform's resource compiler.
# The host's SDK is not part of this build: what is built here needs Win32 alone.
enable_language(RC)
include(cmake/bvn.cmake)
enable_testing()

add_compile_definitions(UNICODE _UNICODE NOMINMAX)
# One file per program: no mingw runtime DLLs to carry beside it (or into Wine).
add_link_options(-static)

# Header-only libraries come from the build machine's Debian packages. Only their own
# folders are put on the path: the machine's /usr/include holds its C library's headers.
set(BVN_HEADER_ONLY ${CMAKE_BINARY_DIR}/header-only)
foreach(entry "boost=/usr/include/boost" "CGAL=/usr/include/CGAL" "Eigen=/usr/include/eigen3/Eigen")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  if(NOT EXISTS ${folder})
    message(FATAL_ERROR "${folder} is missing: ./run wintest installs the packages it needs")
  endif()
  file(MAKE_DIRECTORY ${BVN_HEADER_ONLY})
  file(CREATE_LINK ${folder} ${BVN_HEADER_ONLY}/${name} SYMBOLIC)
endforeach()

find_library(BVN_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(BVN_WIN_ZLIB_INCLUDE zlib.h REQUIRED)

# GoogleTest from the sources Debian ships, built for Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The worker. CGAL without GMP: its own exact number types serve the predicates.
file(GLOB WORKER_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/worker/*.cpp)
add_executable(bvn_boost ${WORKER_SRCS}
  ${CMAKE_SOURCE_DIR}/sources/worker/section_layout.cpp
  ${CMAKE_SOURCE_DIR}/sources/worker/worker_channel.cpp)
target_include_directories(bvn_boost PRIVATE ${CMAKE_SOURCE_DIR}/sources)
target_include_directories(bvn_boost SYSTEM PRIVATE ${BVN_HEADER_ONLY})
target_compile_definitions(bvn_boost PRIVATE CGAL_DISABLE_GMP)
bvn_warnings(bvn_boost)

# The module's Windows-facing code and its tests.
file(GLOB WIN32_TEST_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*.cpp)
add_executable(test_win32 ${WIN32_TEST_SRCS}
  ${CMAKE_SOURCE_DIR}/sources/worker/section_layout.cpp
  ${CMAKE_SOURCE_DIR}/sources/worker/worker_channel.cpp
  ${CMAKE_SOURCE_DIR}/sources/worker/worker_process.cpp
  ${CMAKE_SOURCE_DIR}/sources/util/text_utils.cpp
  ${CMAKE_SOURCE_DIR}/sources/util/temp_file.cpp
  ${CMAKE_SOURCE_DIR}/sources/psd/psd_writer.cpp
  ${CMAKE_SOURCE_DIR}/resources/bvn.rc)
target_include_directories(test_win32 PRIVATE ${CMAKE_SOURCE_DIR}/sources ${CMAKE_SOURCE_DIR}/resources
  ${BVN_WIN_ZLIB_INCLUDE})
target_link_libraries(test_win32 PRIVATE gtest gtest_main ${BVN_WIN_ZLIB})
add_dependencies(test_win32 bvn_boost)
bvn_warnings(test_win32)

# Every test under the two system code pages users' machines have most: Western (1252)
# and Simplified Chinese (936). Wine takes the code page from the locale.
include(GoogleTest)
foreach(setting "1252=en_US.UTF-8" "936=zh_CN.UTF-8")
  string(REPLACE "=" ";" setting "${setting}")
  list(GET setting 0 codepage)
  list(GET setting 1 locale)
  gtest_discover_tests(test_win32 TEST_PREFIX "win.cp${codepage}." DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=${locale}")
endforeach()

# The worker's output on Windows, byte for byte against the Linux worker's on the same
# inputs (the Linux side from the default build, which ./run wintest builds first).
set(BVN_RESULTS ${CMAKE_BINARY_DIR}/worker-results)
set(BVN_RESULT_CASES "Folders/WorkerFromFolder.*/Chinese")
add_test(NAME win.worker_results COMMAND test_win32 --gtest_filter=${BVN_RESULT_CASES})
set_tests_properties(win.worker_results PROPERTIES FIXTURES_SETUP worker_windows
  ENVIRONMENT "BVN_WORKER_RESULTS=${BVN_RESULTS}/windows")
add_test(NAME linux.worker_results
  COMMAND ${CMAKE_COMMAND} -E env BVN_WORKER_RESULTS=${BVN_RESULTS}/linux
          ${CMAKE_SOURCE_DIR}/build/default/bin/test_win32 --gtest_filter=${BVN_RESULT_CASES})
set_tests_properties(linux.worker_results PROPERTIES FIXTURES_SETUP worker_linux)
add_test(NAME win.worker_matches_linux
  COMMAND ${CMAKE_COMMAND} -DFIRST=${BVN_RESULTS}/windows -DSECOND=${BVN_RESULTS}/linux
          -DNAMES=terrain,mountain,mountain_quad,bounds -P ${CMAKE_SOURCE_DIR}/cmake/compare_results.cmake)
set_tests_properties(win.worker_matches_linux PROPERTIES FIXTURES_REQUIRED "worker_windows;worker_linux")
