# The desktop program velko_desktop, laid out in ${CMAKE_BINARY_DIR}/app
# beside its sidecar/ folder.
# On Windows: the Win32 window backend, a GUI program (mingw's start-up code
# still calls main) with its resources: the version block, the manifest and
# the icon group 32512 that the default window icon is loaded from.
add_executable(velko_desktop ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
if(WIN32)
  target_link_libraries(velko_desktop PRIVATE velko_shell velko_config velko_framework_win)
  set_target_properties(velko_desktop PROPERTIES WIN32_EXECUTABLE ON)
  include(${CMAKE_SOURCE_DIR}/config/windows/resources.cmake)
  velko_add_desktop_resources(velko_desktop)
else()
  target_link_libraries(velko_desktop PRIVATE velko_shell velko_config velko_framework_gtk)
endif()
set_target_properties(velko_desktop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)

# The sidecar folder (launcher.mjs and node) is laid out by its own target,
# which may be defined after this folder.
function(velko_desktop_needs_sidecar)
  if(TARGET velko_sidecar)
    add_dependencies(velko_desktop velko_sidecar)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velko_desktop_needs_sidecar)
