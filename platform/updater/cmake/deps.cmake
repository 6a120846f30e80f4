# Libraries of the update facility: libcurl (HTTPS), libsodium (minisign),
# zlib (deflated ZIP entries), nlohmann-json (the manifest).
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(VELKO_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VELKO_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(VELKO_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(velko_updater
  PRIVATE PkgConfig::VELKO_CURL PkgConfig::VELKO_SODIUM PkgConfig::VELKO_ZLIB nlohmann_json::nlohmann_json)
