# The framework of the Windows build. No web engine can be built here, so the
# window backend is our own: a real Win32 top-level window whose page is the
# headless backend's scripted page (velko_framework_win). The headless
# backend itself (velko_framework_headless) serves the Windows tests, as on
# Linux.
# WIC for the image decoder (image_decode_win.cpp).
target_link_libraries(velko_framework_core PRIVATE velko_mingw_brotlidec windowscodecs ole32 uuid PUBLIC Threads::Threads)
set(headless ${CMAKE_SOURCE_DIR}/platform/framework/headless)

file(GLOB VELKO_FW_HEADLESS CONFIGURE_DEPENDS ${headless}/*.cpp)
add_library(velko_framework_headless STATIC ${VELKO_FW_HEADLESS})
target_link_libraries(velko_framework_headless PUBLIC velko_framework_core)

# The scripted page comes from headless/; the application, the run loop, the
# window modules (answered from the real window) and the dialogs are the
# Win32 ones.
file(GLOB VELKO_FW_WIN CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(velko_framework_win STATIC ${VELKO_FW_WIN} ${headless}/backend_headless.cpp)
target_link_libraries(velko_framework_win PUBLIC velko_framework_core PRIVATE user32 gdi32 ole32 shell32 uuid)
