# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build-text
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("src/runtime")
subdirs("src/platform")
subdirs("src/foundation")
subdirs("src/shell")
subdirs("tests")
subdirs("bench")
