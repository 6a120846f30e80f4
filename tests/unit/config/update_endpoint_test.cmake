# Run as cmake -P: the configure-time check of the update endpoint against a
# table of endpoints it must take or refuse.
include(${CMAKE_CURRENT_LIST_DIR}/../../../config/cmake/update_endpoint.cmake)

set(accepted
  "https://releases.tessaly.example/releases/latest.json"
  "https://releases.tessaly.example:8443/releases/latest.json"
  "https://localhost/releases/latest.json")
set(refused
  "http://releases.tessaly.example/releases/latest.json"
  "https://releases.tessaly.example/velko/releases/latest.json"
  "https://releases.tessaly.example/releases/latest.json?x=1"
  "https://releases.tessaly.example/releases/latest.json#top"
  "https://releases.tessaly.example/releases/latest.jsonx"
  "https://releases.tessaly.example/Releases/latest.json"
  "https://user@releases.tessaly.example/releases/latest.json"
  "https://{{target}}/releases/latest.json"
  "https:///releases/latest.json"
  "https://releases.tessaly.example"
  "ftp://releases.tessaly.example/releases/latest.json"
  "")

set(failures 0)
foreach(url IN LISTS accepted)
  velko_update_endpoint_problem("${url}" problem)
  if(problem)
    message(SEND_ERROR "refused a good endpoint ${url}: ${problem}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(url IN LISTS refused)
  velko_update_endpoint_problem("${url}" problem)
  if(NOT problem)
    message(SEND_ERROR "accepted a bad endpoint \"${url}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} endpoint cases wrong")
endif()
