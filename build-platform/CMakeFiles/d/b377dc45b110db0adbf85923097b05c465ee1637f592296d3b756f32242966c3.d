tests/platform/platform_tests_autogen/timestamp: \
  /work/main/tests/platform/CMakeLists.txt \
  /work/main/tests/platform/PrompterTest.cpp \
  /work/main/tests/platform/ShellTest.cpp \
  /usr/bin/cmake
