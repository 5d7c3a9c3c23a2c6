# omvi_library(<target> SOURCES ... DEPS ...): one library per folder, its headers included by
# their path from the repository root ("platform/objc/Registry.h").
function(omvi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(OMVI_SHARED_LIBS)
    add_library(${target} SHARED ${ARG_SOURCES})
    # One folder for all of them: hostapp finds them there by its run-path.
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# omvi_test(<target> [HOSTAPP] SOURCES ... DEPS ... [LOAD_TESTS <filter>]): one GoogleTest program
# per source folder. HOSTAPP: the tests play page scripts in the application, found at
# OMVI_HOSTAPP_PATH. LOAD_TESTS: the long load tests (a GoogleTest filter), labelled "load" so that
# a developer's run can leave them to CI (ctest --preset asan-quick).
function(omvi_test target)
  cmake_parse_arguments(ARG "HOSTAPP" "LOAD_TESTS" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE omvi_test_support ${ARG_DEPS} GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM omvi_test_pch)
  if(ARG_HOSTAPP)
    add_dependencies(${target} hostapp)
    target_compile_definitions(${target} PRIVATE OMVI_HOSTAPP_PATH="$<TARGET_FILE:hostapp>")
  endif()
  # The time zone and locale are set by the test main (tests/support/TestMain.cpp).
  # Listing a program's tests starts it once; on a busy machine under the sanitizers that can take
  # many seconds, so the listing gets as long as a test.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600)
  if(ARG_LOAD_TESTS)
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "-${ARG_LOAD_TESTS}")
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "${ARG_LOAD_TESTS}"
      PROPERTIES LABELS load)
  else()
    gtest_discover_tests(${target} ${discovery})
  endif()
endfunction()
