# The Windows build of the start-up spine: the health probe, the service
# launch and the early start on the Win32 forms of platform/os, so that they
# are tested under Wine. The window backend is not part of the Windows build,
# so nothing here needs the framework. The Linux build has these sources in
# velko_shell.
if(NOT WIN32)
  return()
endif()
get_filename_component(velko_main_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
add_library(velko_startup STATIC
  ${velko_main_dir}/health_probe.cpp
  ${velko_main_dir}/local_service.cpp
  ${velko_main_dir}/early_service.cpp
  ${velko_main_dir}/early_data_root_win.cpp)
velko_public_headers(velko_startup src/main)
target_link_libraries(velko_startup PUBLIC velko_os velko_base)
