src/platform/zov_platform_autogen/timestamp: \
  /work/main/src/platform/CMakeLists.txt \
  /work/main/src/platform/Prompter.cpp \
  /work/main/src/platform/Prompter.h \
  /work/main/src/platform/QtPrompter.cpp \
  /work/main/src/platform/QtPrompter.h \
  /work/main/src/platform/QtShell.cpp \
  /work/main/src/platform/QtShell.h \
  /work/main/src/platform/RecordingPrompter.cpp \
  /work/main/src/platform/RecordingPrompter.h \
  /work/main/src/platform/RecordingShell.cpp \
  /work/main/src/platform/RecordingShell.h \
  /work/main/src/platform/Shell.cpp \
  /work/main/src/platform/Shell.h \
  /usr/bin/cmake
