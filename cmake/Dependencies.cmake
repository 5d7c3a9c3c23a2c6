# Every third-party library comes from Debian packages (scripts/setup.sh). Each becomes an imported
# target named dep::<name>, so a folder lists what it really links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

function(omvi_pkg name)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

omvi_pkg(plist libplist-2.0)
omvi_pkg(cairo cairo)
omvi_pkg(pango pangocairo pangoft2 fontconfig)
# Its headers alone, for the text code that opens pango when it first lays text out.
add_library(omvi_pango_headers INTERFACE)
target_include_directories(omvi_pango_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:PkgConfig::pango,INTERFACE_INCLUDE_DIRECTORIES>)
add_library(dep::pango_headers ALIAS omvi_pango_headers)
omvi_pkg(fontconfig fontconfig)
omvi_pkg(png libpng)
omvi_pkg(jpeg libjpeg)
omvi_pkg(webp libwebp libwebpdemux libwebpmux)
omvi_pkg(heif libheif)
# Its headers alone, for code that opens the library when first needed.
add_library(omvi_heif_headers INTERFACE)
target_include_directories(omvi_heif_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::heif,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(omvi_heif_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(dep::heif_headers ALIAS omvi_heif_headers)
omvi_pkg(tiff libtiff-4)
omvi_pkg(exif libexif)
omvi_pkg(lcms lcms2)
omvi_pkg(ffmpeg libavformat libavcodec libavfilter libswscale libswresample libavutil)
# Their headers alone, for the libraries that call FFmpeg through platform/medialibs.
add_library(omvi_ffmpeg_headers INTERFACE)
target_include_directories(omvi_ffmpeg_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::ffmpeg,INTERFACE_INCLUDE_DIRECTORIES>)
add_library(dep::ffmpeg_headers ALIAS omvi_ffmpeg_headers)
omvi_pkg(amrnb opencore-amrnb)
omvi_pkg(ffi libffi)
omvi_pkg(curl libcurl)
# Its headers alone, for the HTTP client, which opens libcurl on its first transfer.
add_library(omvi_curl_headers INTERFACE)
target_include_directories(omvi_curl_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::curl,INTERFACE_INCLUDE_DIRECTORIES>)
add_library(dep::curl_headers ALIAS omvi_curl_headers)
omvi_pkg(zip libzip)
omvi_pkg(zlib zlib)
omvi_pkg(sqlite sqlite3)
omvi_pkg(crypto libcrypto)
omvi_pkg(uuid uuid)
omvi_pkg(spdlog spdlog)

# Libraries without pkg-config files.
find_library(GIF_LIBRARY gif REQUIRED)
add_library(dep::gif INTERFACE IMPORTED)
target_link_libraries(dep::gif INTERFACE ${GIF_LIBRARY})
find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
add_library(dep::mp3lame INTERFACE IMPORTED)
target_link_libraries(dep::mp3lame INTERFACE ${MP3LAME_LIBRARY})
# Debian's pocketsphinx.pc names an include folder that sphinxbase does not install.
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR cmd_ln.h PATH_SUFFIXES sphinxbase x86_64-linux-gnu/sphinxbase
  REQUIRED)
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
add_library(dep::pocketsphinx INTERFACE IMPORTED)
target_include_directories(dep::pocketsphinx INTERFACE ${POCKETSPHINX_INCLUDE_DIR}
  ${SPHINXBASE_INCLUDE_DIR})
target_link_libraries(dep::pocketsphinx INTERFACE ${POCKETSPHINX_LIBRARY} ${SPHINXBASE_LIBRARY})
add_library(dep::pocketsphinx_headers INTERFACE IMPORTED)
target_include_directories(dep::pocketsphinx_headers INTERFACE ${POCKETSPHINX_INCLUDE_DIR}
  ${SPHINXBASE_INCLUDE_DIR})
add_library(dep::icu INTERFACE IMPORTED)
target_link_libraries(dep::icu INTERFACE ICU::uc ICU::i18n ICU::data)
add_library(dep::json INTERFACE IMPORTED)
target_link_libraries(dep::json INTERFACE nlohmann_json::nlohmann_json)
# CLI11 is header-only and found on the default include path; Debian builds cpp-httplib (the
# tests' loopback web servers) as a library.
omvi_pkg(httplib cpp-httplib)

if(OMVI_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(OMVI_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
