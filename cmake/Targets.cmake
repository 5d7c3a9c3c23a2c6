# omvi_library(<target> SOURCES ... DEPS ...): one library per folder, its headers included by
# their path from the repository root ("platform/objc/Registry.h").
function(omvi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# omvi_test(<target> [HOSTAPP] SOURCES ... DEPS ...): one GoogleTest program per source folder.
# HOSTAPP: the tests play page scripts in the application, found at OMVI_HOSTAPP_PATH.
function(omvi_test target)
  cmake_parse_arguments(ARG "HOSTAPP" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE omvi_test_support ${ARG_DEPS} GTest::gmock)
  if(ARG_HOSTAPP)
    add_dependencies(${target} hostapp)
    target_compile_definitions(${target} PRIVATE OMVI_HOSTAPP_PATH="$<TARGET_FILE:hostapp>")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TZ=UTC;LANG=C.UTF-8")
endfunction()
