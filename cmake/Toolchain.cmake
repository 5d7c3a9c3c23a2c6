# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The test programs share a precompiled header; ccache caches its users only with these. Paths
  # are hashed relative to the checkout, so a fresh clone elsewhere (CI, a second work tree) reuses
  # the cache. Depend mode takes the includes from the compiler's own dependency file instead of
  # running the preprocessor once more on every miss: a cold build does about 6 % less work.
  set(OMVI_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${OMVI_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OMVI_CCACHE_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Geometry is written flat (`cg::Rect{0, 0, w, h}`), which g++ accepts without a word; and the
  # delegate protocols have protected non-virtual destructors, so no object is deleted through them.
  add_compile_options(-Wno-missing-braces -Wno-delete-non-abstract-non-virtual-dtor)
  # Which lock guards which data is checked (platform/base/Mutex.h); a miss never only warns.
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_UNITY_BUILD)
  # Inside a unity unit a source is no longer the main file, so g++ takes the classes it defines
  # (the implementations behind its headers' pointers) for classes headers share, and warns that
  # their fields use the source's anonymous namespace. Each is still defined in one source only.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
option(OMVI_WARNINGS_AS_ERRORS "Stop the build at the first warning" OFF)
if(OMVI_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# A program or library records only the libraries it calls, so that a test of a low layer does not
# load what the layers above it need (cairo, curl, the FFmpeg family).
add_link_options(-Wl,--as-needed)
# Calls between the functions of one of our libraries bind inside it when it is linked, so that
# starting a program resolves far fewer symbols (most of a test's start-up under the sanitizers).
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,-Bsymbolic-functions")

# lld links the sanitizer build's large libraries and programs several times faster than ld.bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" OMVI_HAS_LLD)
if(OMVI_HAS_LLD)
  add_link_options(-fuse-ld=lld)
  set(CMAKE_REQUIRED_FLAGS -fuse-ld=lld)
endif()

# Packed relative relocations and compressed debug sections keep a sanitizer build's binaries near
# half their size. (lld 14 packs them without the mark glibc asks for and only warns at the flag,
# so a warning counts as no.)
check_linker_flag(CXX "-Wl,--fatal-warnings,-z,pack-relative-relocs" OMVI_LINKER_PACKS_RELOCS_STRICT)
if(OMVI_LINKER_PACKS_RELOCS_STRICT)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" OMVI_LINKER_COMPRESSES_DEBUG)
if(OMVI_LINKER_COMPRESSES_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
unset(CMAKE_REQUIRED_FLAGS)

if(OMVI_SANITIZE)
  # Out-of-range float-to-integer conversions and float divisions by zero are reported too; they
  # are not fatal, since a division by zero that yields an infinity can be what the code means.
  # Calls through a function pointer of another type than the function's (-fsanitize=function)
  # are not checked: our code calls through typed templates, lambdas and std::function, and in
  # clang 14 the check leaves a relocated record at every indirect call, a quarter of the
  # writable data that each start of a program relocates and each leak scan at exit reads.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
    -fno-sanitize=function -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The asan test preset turns off the runtime's watch on __tls_get_addr (intercept_tls_get_addr=0).
  # When a thread's dynamically loaded TLS block starts 16 bytes into a page, clang 14 takes the
  # allocator's chunk header before it for a glibc 2.19 TLS header and records a range of garbage,
  # and LeakSanitizer's scan at exit faults on it ("Tracer caught signal 11"), now and then in any
  # program that uses the TLS of a library it loaded. What such a block holds still counts as
  # reachable: the block is a heap chunk that the thread's own TLS points to.
  # LeakSanitizer checks each leak against its suppressions frame by frame, symbolizing the frames
  # it cannot match by library; the first is always the allocator. Linked into the program, that
  # frame lies in the program's own image, and at every exit with a suppressed leak the symbolizer
  # reads the whole of it (about a second of CPU for hostapp); in the shared runtime it reads a
  # small library.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
      OUTPUT_VARIABLE omvi_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${omvi_asan_runtime}" AND EXISTS "${omvi_asan_runtime}")
      # Programs find it through their build run-path; hostapp, whose run-path is set by hand,
      # names it after its Frameworks (app/CMakeLists.txt). Libraries, the widget module among
      # them, find it already loaded.
      get_filename_component(OMVI_SANITIZER_RUNTIME_DIR "${omvi_asan_runtime}" DIRECTORY)
      add_link_options(-shared-libsan)
      list(APPEND CMAKE_BUILD_RPATH "${OMVI_SANITIZER_RUNTIME_DIR}")
    endif()
  endif()
endif()

# Fuzz builds (clang only): everything is instrumented for coverage; the fuzz targets link libFuzzer.
if(OMVI_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
