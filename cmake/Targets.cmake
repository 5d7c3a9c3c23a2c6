# omvi_library(<target> SOURCES ... DEPS ...): one library per folder, its headers included by
# their path from the repository root ("platform/objc/Registry.h").
function(omvi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# omvi_test(<target> SOURCES ... DEPS ...): one GoogleTest program per source folder.
function(omvi_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE omvi_test_support ${ARG_DEPS} GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TZ=UTC;LANG=C.UTF-8")
endfunction()
