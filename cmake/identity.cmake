# The application's identity, defined here and in project() only: the
# version is project()'s, the product name and the bundle identifier are
# cache values. config/identity.h.in turns them into a header for the code
# (config/ and src/main), config/windows/velko_desktop.rc.in into the
# Windows version block.
set(VELKO_PRODUCT_NAME "Tessaly" CACHE STRING "Product name (package info, version block)")
set(VELKO_BUNDLE_IDENTIFIER "com.brackenfol.velko.workbench" CACHE STRING
    "Bundle identifier; names the per-user data folder")
if(NOT VELKO_BUNDLE_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "VELKO_BUNDLE_IDENTIFIER \"${VELKO_BUNDLE_IDENTIFIER}\": expected a reverse domain name "
                      "(letters, digits, '-' and dots); it names a folder")
endif()
if(NOT VELKO_PRODUCT_NAME MATCHES "^[^\"\\\\]+$")
  message(FATAL_ERROR "VELKO_PRODUCT_NAME must not be empty or hold quotes or backslashes")
endif()

set(VELKO_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/config/identity.h.in ${VELKO_GENERATED_INCLUDE}/config/identity.h @ONLY)
include_directories(${VELKO_GENERATED_INCLUDE})
