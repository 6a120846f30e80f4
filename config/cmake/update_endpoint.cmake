# The release endpoint of the update facility is fixed but for its host:
# https://<host>[:port]/releases/latest.json. Anything else (plain http, a
# user name, another path, a query, a placeholder) is refused when the build
# is configured, not found out by the first update check.
#   velko_update_endpoint_problem(<url> <out-var>): empty when fine, else why.
function(velko_update_endpoint_problem url out)
  set(problem "")
  if(NOT url MATCHES "^https://")
    set(problem "it is not an https URL")
  elseif(NOT url MATCHES "^https://[^/?#]*/releases/latest\\.json$")
    set(problem "its path is not /releases/latest.json (or it has a query or fragment)")
  elseif(NOT url MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?/")
    set(problem "its host is not a plain host name (no user, placeholder or empty host)")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # Build folders configured before the default was corrected still cache
  # the old default: move them to the new one.
  if(VELKO_UPDATE_ENDPOINT STREQUAL "https://releases.tessaly.example/velko/releases/latest.json")
    set(VELKO_UPDATE_ENDPOINT "https://releases.tessaly.example/releases/latest.json"
        CACHE STRING "Release manifest URL: https://<host>/releases/latest.json" FORCE)
  endif()
  velko_update_endpoint_problem("${VELKO_UPDATE_ENDPOINT}" velko_endpoint_problem)
  if(velko_endpoint_problem)
    message(FATAL_ERROR "VELKO_UPDATE_ENDPOINT \"${VELKO_UPDATE_ENDPOINT}\" is refused: ${velko_endpoint_problem}. "
                        "Expected https://<host>/releases/latest.json")
  endif()
endif()
