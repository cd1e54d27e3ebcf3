# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "src/foundation/CMakeFiles/zov_foundation_autogen.dir/AutogenUsed.txt"
  "src/foundation/CMakeFiles/zov_foundation_autogen.dir/ParseCache.txt"
  "src/foundation/zov_foundation_autogen"
  "src/platform/CMakeFiles/zov_platform_autogen.dir/AutogenUsed.txt"
  "src/platform/CMakeFiles/zov_platform_autogen.dir/ParseCache.txt"
  "src/platform/zov_platform_autogen"
  "src/runtime/CMakeFiles/zov_runtime_autogen.dir/AutogenUsed.txt"
  "src/runtime/CMakeFiles/zov_runtime_autogen.dir/ParseCache.txt"
  "src/runtime/zov_runtime_autogen"
  "src/shell/CMakeFiles/Zov2_autogen.dir/AutogenUsed.txt"
  "src/shell/CMakeFiles/Zov2_autogen.dir/ParseCache.txt"
  "src/shell/Zov2_autogen"
  "tests/CMakeFiles/zov_testsupport_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/zov_testsupport_autogen.dir/ParseCache.txt"
  "tests/foundation/CMakeFiles/foundation_tests_autogen.dir/AutogenUsed.txt"
  "tests/foundation/CMakeFiles/foundation_tests_autogen.dir/ParseCache.txt"
  "tests/foundation/foundation_tests_autogen"
  "tests/platform/CMakeFiles/platform_tests_autogen.dir/AutogenUsed.txt"
  "tests/platform/CMakeFiles/platform_tests_autogen.dir/ParseCache.txt"
  "tests/platform/platform_tests_autogen"
  "tests/runtime/CMakeFiles/runtime_tests_autogen.dir/AutogenUsed.txt"
  "tests/runtime/CMakeFiles/runtime_tests_autogen.dir/ParseCache.txt"
  "tests/runtime/runtime_tests_autogen"
  "tests/zov_testsupport_autogen"
  )
endif()
