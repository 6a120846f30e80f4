# The layers of the source tree, as the build sees them. Every header is
# included by its path from the source root ("platform/os/process.h"), but
# no target gets the source root itself: each library's public include set
# is a folder of the build tree holding a link to the library's own source
# folder alone. A target therefore reaches its own layer and the libraries
# it links (base <- os <- framework / updater <- config <- src/main), and an
# include that points up or sideways does not compile.
# tests/unit/layers/check_layers.py checks the same table over every file.
#
#   velko_public_headers(<target> <folder>)   e.g. (velko_os platform/os)

function(velko_public_headers target folder)
  string(REPLACE "/" "_" id ${folder})
  set(root ${CMAKE_BINARY_DIR}/layers/${id})
  set(link ${root}/${folder})
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
