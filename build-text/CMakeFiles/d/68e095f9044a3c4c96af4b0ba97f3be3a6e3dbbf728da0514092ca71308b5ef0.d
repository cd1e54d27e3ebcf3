tests/foundation/foundation_tests_autogen/timestamp: \
  /work/main/tests/foundation/CMakeLists.txt \
  /work/main/tests/foundation/CollectionHelpersTest.cpp \
  /work/main/tests/foundation/LogTest.cpp \
  /work/main/tests/foundation/RuntimeFactsTest.cpp \
  /work/main/tests/foundation/TextTest.cpp \
  /usr/bin/cmake
