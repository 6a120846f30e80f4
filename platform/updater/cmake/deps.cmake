# Libraries of the update facility: libcurl (HTTPS), libsodium (minisign),
# zlib (deflated ZIP entries), nlohmann-json (the manifest). On Windows:
# WinHTTP, and libsodium built from Debian's source (cmake/mingw_deps.cmake).
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/mingw_deps.cmake)
  find_library(VELKO_MINGW_ZLIB NAMES z zlib REQUIRED)  # Debian package libz-mingw-w64-dev
  target_link_libraries(velko_updater
    PRIVATE velko_mingw_sodium ${VELKO_MINGW_ZLIB} nlohmann_json::nlohmann_json winhttp shell32)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(VELKO_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VELKO_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(VELKO_ZLIB REQUIRED IMPORTED_TARGET zlib)
# libcurl is loaded at the first download (http_posix.cpp): only its headers
# are used at build time.
target_include_directories(velko_updater
  PRIVATE $<TARGET_PROPERTY:PkgConfig::VELKO_CURL,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(velko_updater PRIVATE $<TARGET_PROPERTY:PkgConfig::VELKO_CURL,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(velko_updater
  PRIVATE PkgConfig::VELKO_SODIUM PkgConfig::VELKO_ZLIB nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})
