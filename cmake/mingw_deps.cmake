# The Windows build's libsodium and Brotli decoder, compiled by the cross
# compiler from Debian's own source packages. scripts/install-deps.sh --tests
# unpacks them (apt-get source at the versions of cmake/debian-sources.txt)
# into VELKO_DEB_SRC_CACHE; nothing of them is kept in the tree.
#   velko_mingw_sodium     libsodium (static; portable C implementations)
#   velko_mingw_brotlidec  the Brotli decoder (static)
#   velko_mingw_brotlienc  the Brotli encoder (static, for tests)
if(NOT WIN32 OR TARGET velko_mingw_sodium)
  return()
endif()
set(VELKO_DEB_SRC_CACHE /var/cache/velko-deb-src CACHE PATH "Where scripts/install-deps.sh unpacks Debian source packages")

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian-sources.txt velko_deb_sources REGEX "^[^#]")
foreach(line IN LISTS velko_deb_sources)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 pkg)
  list(GET fields 1 version)
  list(GET fields 2 folder)
  set(dir ${VELKO_DEB_SRC_CACHE}/${folder})
  if(NOT EXISTS ${dir}/.velko-${version})
    message(FATAL_ERROR "${pkg} ${version} is not unpacked in ${dir}: run scripts/install-deps.sh --tests")
  endif()
  string(MAKE_C_IDENTIFIER ${pkg} id)
  set(velko_src_${id} ${dir})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/.velko-${version})
endforeach()

# libsodium: every C file of the library, without configure. The defines are
# those configure finds for x86_64 with GCC, less the assembly and the
# instruction-set variants (the reference code is what remains).
set(sodium ${velko_src_libsodium}/src/libsodium)
file(GLOB_RECURSE velko_sodium_sources ${sodium}/*.c)
file(STRINGS ${velko_src_libsodium}/configure.ac sodium_version_line REGEX "^AC_INIT")
string(REGEX MATCH "\\[([0-9.]+)\\]" _ "${sodium_version_line}")
set(VERSION ${CMAKE_MATCH_1})
file(STRINGS ${velko_src_libsodium}/configure.ac sodium_major REGEX "^SODIUM_LIBRARY_VERSION_MAJOR=")
file(STRINGS ${velko_src_libsodium}/configure.ac sodium_minor REGEX "^SODIUM_LIBRARY_VERSION_MINOR=")
string(REPLACE "SODIUM_LIBRARY_VERSION_MAJOR=" "" SODIUM_LIBRARY_VERSION_MAJOR "${sodium_major}")
string(REPLACE "SODIUM_LIBRARY_VERSION_MINOR=" "" SODIUM_LIBRARY_VERSION_MINOR "${sodium_minor}")
set(SODIUM_LIBRARY_MINIMAL_DEF "")
set(sodium_generated ${CMAKE_BINARY_DIR}/third_party/sodium/include)
configure_file(${sodium}/include/sodium/version.h.in ${sodium_generated}/sodium/version.h @ONLY)
# version.h includes export.h from its own folder.
configure_file(${sodium}/include/sodium/export.h ${sodium_generated}/sodium/export.h COPYONLY)
add_library(velko_mingw_sodium STATIC ${velko_sodium_sources})
# The generated version.h comes before the source tree's include folder.
target_include_directories(velko_mingw_sodium BEFORE PUBLIC ${sodium_generated})
target_include_directories(velko_mingw_sodium SYSTEM PUBLIC ${sodium}/include)
target_include_directories(velko_mingw_sodium PRIVATE ${sodium_generated}/sodium ${sodium}/include/sodium)
target_compile_definitions(velko_mingw_sodium PUBLIC SODIUM_STATIC=1
  PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1 HAVE_ATOMIC_OPS=1)
target_compile_options(velko_mingw_sodium PRIVATE -w -O2)
target_link_libraries(velko_mingw_sodium PUBLIC advapi32)
set_target_properties(velko_mingw_sodium PROPERTIES C_STANDARD 99)

# The Brotli decoder: c/common and c/dec.
set(brotli ${velko_src_brotli}/c)
file(GLOB velko_brotli_sources ${brotli}/common/*.c ${brotli}/dec/*.c)
add_library(velko_mingw_brotlidec STATIC ${velko_brotli_sources})
target_include_directories(velko_mingw_brotlidec SYSTEM PUBLIC ${brotli}/include)
target_compile_options(velko_mingw_brotlidec PRIVATE -w -O2)

# nlohmann-json is header-only: Debian's headers, seen through a folder of
# their own so that the host's /usr/include stays out of the cross build.
if(NOT TARGET nlohmann_json::nlohmann_json)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "/usr/include/nlohmann/json.hpp is missing: install nlohmann-json3-dev")
  endif()
  set(json_dir ${CMAKE_BINARY_DIR}/third_party/json)
  file(MAKE_DIRECTORY ${json_dir})
  if(NOT EXISTS ${json_dir}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${json_dir}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_dir})
endif()

# The Brotli encoder, for tests that compress their own inputs.
file(GLOB velko_brotlienc_sources ${brotli}/enc/*.c)
add_library(velko_mingw_brotlienc STATIC EXCLUDE_FROM_ALL ${velko_brotlienc_sources})
target_link_libraries(velko_mingw_brotlienc PUBLIC velko_mingw_brotlidec)
target_compile_options(velko_mingw_brotlienc PRIVATE -w -O2)
