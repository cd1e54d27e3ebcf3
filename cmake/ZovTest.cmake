# zov_add_test(NAME <exe> [SHARDS <n>] LIBS <libs...> SOURCES <files...>)
# One GoogleTest executable per library; the shared main() sets the offscreen platform and
# creates the QApplication before any test runs. CTest runs each program's cases in one process
# (or in n shards of it): a process per case costs more than the cases themselves. On a failure,
# --output-on-failure shows the failing cases by name (brief output lists only those).
find_package(GTest REQUIRED)

function(zov_add_test)
  cmake_parse_arguments(ZT "" "NAME;SHARDS" "LIBS;SOURCES" ${ARGN})
  if(NOT ZT_SHARDS)
    set(ZT_SHARDS 1)
  endif()
  add_executable(${ZT_NAME} ${ZT_SOURCES})
  target_link_libraries(${ZT_NAME} PRIVATE zov_testsupport ${ZT_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${ZT_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  math(EXPR last "${ZT_SHARDS} - 1")
  # Every program runs once more under a German locale (decimal comma, day-first dates, the C
  # library's number functions following it); scripts/setup.sh generates it.
  foreach(locale "" de_DE)
    foreach(shard RANGE ${last})
      set(test_name ${ZT_NAME})
      if(ZT_SHARDS GREATER 1)
        math(EXPR number "${shard} + 1")
        set(test_name ${ZT_NAME}.${number}of${ZT_SHARDS})
      endif()
      set(environment "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ZT_SHARDS};GTEST_SHARD_INDEX=${shard}")
      if(locale)
        set(test_name ${test_name}.${locale})
        list(APPEND environment "LANG=${locale}.UTF-8" "LC_ALL=${locale}.UTF-8")
      endif()
      add_test(NAME ${test_name} COMMAND ${ZT_NAME} --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${environment}")
    endforeach()
  endforeach()
endfunction()
