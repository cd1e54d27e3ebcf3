src/runtime/zov_runtime_autogen/timestamp: \
  /work/main/src/runtime/CMakeLists.txt \
  /work/main/src/runtime/Clock.cpp \
  /work/main/src/runtime/Clock.h \
  /work/main/src/runtime/Cp1252.cpp \
  /work/main/src/runtime/Cp1252.h \
  /work/main/src/runtime/FileTable.cpp \
  /work/main/src/runtime/FileTable.h \
  /work/main/src/runtime/OleDate.cpp \
  /work/main/src/runtime/OleDate.h \
  /work/main/src/runtime/RuntimeError.cpp \
  /work/main/src/runtime/RuntimeError.h \
  /work/main/src/runtime/Value.cpp \
  /work/main/src/runtime/Value.h \
  /usr/bin/cmake
