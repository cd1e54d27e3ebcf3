tests/zov_testsupport_autogen/timestamp: \
  /work/main/tests/CMakeLists.txt \
  /work/main/tests/support/TempProgramFolder.cpp \
  /work/main/tests/support/TempProgramFolder.h \
  /work/main/tests/support/TestMain.cpp \
  /usr/bin/cmake
