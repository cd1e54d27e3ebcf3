# zov_add_test(NAME <exe> LIBS <libs...> SOURCES <files...>)
# One GoogleTest executable per library; the shared main() sets the offscreen platform
# and creates the QApplication before any test runs.
find_package(GTest REQUIRED)
include(GoogleTest)

function(zov_add_test)
  cmake_parse_arguments(ZT "" "NAME" "LIBS;SOURCES" ${ARGN})
  add_executable(${ZT_NAME} ${ZT_SOURCES})
  target_link_libraries(${ZT_NAME} PRIVATE zov_testsupport ${ZT_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${ZT_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${ZT_NAME}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
