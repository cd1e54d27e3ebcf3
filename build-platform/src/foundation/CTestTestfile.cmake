# CMake generated Testfile for 
# Source directory: /work/main/src/foundation
# Build directory: /work/main/build-platform/src/foundation
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
