# CMake generated Testfile for 
# Source directory: /work/main/tests/runtime
# Build directory: /work/main/build-platform/tests/runtime
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build-platform/tests/runtime/runtime_tests[1]_include.cmake")
