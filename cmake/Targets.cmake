# omvi_library(<target> SOURCES ... DEPS ...): one library per folder, its headers included by
# their path from the repository root ("platform/objc/Registry.h").
function(omvi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY OMVI_LIBRARIES ${target})
  if(OMVI_SHARED_LIBS)
    add_library(${target} SHARED ${ARG_SOURCES})
    # One folder for all of them: hostapp finds them there by its run-path.
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  omvi_use_precompiled_header(${target})
endfunction()

# The libraries' precompiled header (see OMVI_PRECOMPILED_HEADER), for a target whose compile
# options are a library's.
function(omvi_use_precompiled_header target)
  if(TARGET omvi_pch)
    target_precompile_headers(${target} REUSE_FROM omvi_pch)
  endif()
endfunction()

# omvi_static_copy(<target>): <target>_static, an archive of <target>'s own objects that links the
# static copies of the layers and of our own static libraries <target> links (a static library such
# as a media shim may link a shared layer, which would load beside its static copy). In a build of
# shared layers it lets one program be linked whole, without compiling anything twice (see
# OMVI_STATIC_HOSTAPP).
function(omvi_static_copy target)
  if(TARGET ${target}_static)
    return()
  endif()
  get_property(layers GLOBAL PROPERTY OMVI_LIBRARIES)
  get_target_property(items ${target} LINK_LIBRARIES)
  set(links "")
  foreach(item IN LISTS items)
    set(ours OFF)
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      if(NOT imported AND type STREQUAL "STATIC_LIBRARY")
        set(ours ON)
      endif()
    endif()
    if(item IN_LIST layers OR ours)
      omvi_static_copy(${item})
      list(APPEND links ${item}_static)
    else()
      list(APPEND links ${item})
    endif()
  endforeach()
  add_library(${target}_static STATIC $<TARGET_OBJECTS:${target}>)
  # A thin archive names the objects instead of copying them.
  set_target_properties(${target}_static PROPERTIES STATIC_LIBRARY_OPTIONS --thin)
  target_link_libraries(${target}_static PUBLIC ${links})
  target_include_directories(${target}_static
    INTERFACE $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# omvi_link_whole(<program> <libraries>...): links a program the suite starts hundreds of times
# (hostapp, editor-lab). With OMVI_STATIC_HOSTAPP in a build of shared layers it takes the
# libraries' static copies and a fixed address: under the sanitizers, binding some seventy shared
# libraries costs much of a start, calls between them cost more, and a position-independent program
# of this size spends most of its start relocating its checks' metadata (two and a half million
# relocations, each page of them copied). Otherwise it links the libraries as they are.
function(omvi_link_whole program)
  if(OMVI_SHARED_LIBS AND OMVI_STATIC_HOSTAPP)
    foreach(library IN LISTS ARGN)
      omvi_static_copy(${library})
      target_link_libraries(${program} PRIVATE ${library}_static)
    endforeach()
    target_link_options(${program} PRIVATE -no-pie)
  else()
    target_link_libraries(${program} PRIVATE ${ARGN})
  endif()
endfunction()

# omvi_test(<target> [HOSTAPP] SOURCES ... DEPS ... [LOAD_TESTS <filter>] [SHARDS <n>]): one
# GoogleTest program per source folder. HOSTAPP: the tests play page scripts in the application,
# found at OMVI_HOSTAPP_PATH. LOAD_TESTS: the long load tests (a GoogleTest filter), labelled
# "load" so that a developer's run can leave them out (ctest --preset asan-quick), and so does
# CI's sanitizer run (scripts/test.sh). SOLO_TESTS: tests that need a process of their own (what
# happens before a class is first registered, say, or a long hostile campaign the sanitizers must
# see), each run alone. SHARDS: the number of shards, for a program of few tests that are long
# (most of them play long page scripts), which the count per shard below would run in one.
#
# CTest runs a program in a few shards (GoogleTest's own sharding) rather than one process per
# test: under the sanitizers starting a process costs more than most tests, so per-test processes
# spent most of a run loading libraries. A failing shard's output names the failing tests. Every
# test still starts in a fresh sandbox with the singletons reset (tests/support/TestMain.cpp).
set(OMVI_TESTS_PER_SHARD 12 CACHE STRING "About how many tests one CTest shard of a test program runs")
function(omvi_test target)
  cmake_parse_arguments(ARG "HOSTAPP" "LOAD_TESTS;SOLO_TESTS;SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE omvi_test_support ${ARG_DEPS} GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM omvi_test_pch)
  if(ARG_HOSTAPP)
    add_dependencies(${target} hostapp)
    target_compile_definitions(${target} PRIVATE OMVI_HOSTAPP_PATH="$<TARGET_FILE:hostapp>")
  endif()

  # The shard count follows the number of tests written in the sources (a parameterised test
  # counts once), read when CMake configures.
  set(count 0)
  foreach(source IN LISTS ARG_SOURCES)
    file(STRINGS ${source} tests REGEX "^(TEST|TEST_F|TEST_P)\\(")
    list(LENGTH tests n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + ${OMVI_TESTS_PER_SHARD} - 1) / ${OMVI_TESTS_PER_SHARD}")
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  if(shards LESS 1)
    set(shards 1)
  endif()

  # Each load test alone, since they measure the memory and time of their process; so is each
  # solo test.
  set(alone "")
  foreach(kind LOAD SOLO)
    if(ARG_${kind}_TESTS)
      string(APPEND alone ":${ARG_${kind}_TESTS}")
      string(REPLACE ":" ";" tests "${ARG_${kind}_TESTS}")
      foreach(test IN LISTS tests)
        add_test(NAME ${target}.${test} COMMAND ${target} --gtest_filter=${test})
        set_tests_properties(${target}.${test} PROPERTIES COST 100)
        if(kind STREQUAL "LOAD")
          set_tests_properties(${target}.${test} PROPERTIES LABELS load)
        endif()
        _omvi_test_properties(${target}.${test})
      endforeach()
    endif()
  endforeach()
  set(filter "*")
  if(alone)
    string(SUBSTRING "${alone}" 1 -1 alone)
    set(filter "-${alone}")
  endif()
  # Before CTest has timings of its own (a fresh clone), the long tests start first, so that a run
  # on few cores does not end on one of them alone: load tests, then shards that play page scripts.
  set(cost 1)
  if(ARG_HOSTAPP)
    set(cost 30)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name ${target})
    if(shards GREATER 1)
      set(name ${target}.${shard}of${shards})
    endif()
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}" COST ${cost})
    _omvi_test_properties(${name})
  endforeach()
endfunction()

# A busy two-core machine under the sanitizers may take many times an idle one's time: no test
# fails for being slow, only for hanging past the CI's own limit.
function(_omvi_test_properties name)
  set_tests_properties(${name} PROPERTIES TIMEOUT 5400
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # A program that runs no test (a filter gone stale) is a failure, not a pass.
    FAIL_REGULAR_EXPRESSION "0 tests from 0 test suites ran")
endfunction()

# omvi_optimised_sources(<target> <files...>): adds per-pixel kernels to <target> compiled at -O2
# in every build type, the sanitizers still on: at -O0 every element access and std::min is a
# checked call, and these loops run over every pixel of camera-size pictures. Each file stays out
# of the unity batches and of the precompiled headers (built at -O0) so the flag reaches it alone;
# keep such files small.
function(omvi_optimised_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Debug>:-O2>"
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()
