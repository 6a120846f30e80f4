# The desktop program velko_desktop, laid out in ${CMAKE_BINARY_DIR}/app
# beside its sidecar/ folder.
add_executable(velko_desktop ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(velko_desktop PRIVATE velko_shell velko_config velko_framework_gtk)
set_target_properties(velko_desktop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)

# The sidecar folder (launcher.mjs and node) is laid out by its own target,
# which may be defined after this folder.
function(velko_desktop_needs_sidecar)
  if(TARGET velko_sidecar)
    add_dependencies(velko_desktop velko_sidecar)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velko_desktop_needs_sidecar)
