# Lower-casing (src/main/text_case.cpp) as a library of its own, built for
# both targets: its tables are generated from Debian's unicode-data package
# (scripts/install-deps.sh installs it).
if(TARGET velko_text_case)
  return()
endif()
get_filename_component(velko_text_case_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(VELKO_UNICODE_DATA /usr/share/unicode CACHE PATH "Folder of the Unicode data files (package unicode-data)")
foreach(file UnicodeData.txt SpecialCasing.txt DerivedCoreProperties.txt)
  if(NOT EXISTS ${VELKO_UNICODE_DATA}/${file})
    message(FATAL_ERROR "${VELKO_UNICODE_DATA}/${file} is missing: install the package unicode-data")
  endif()
endforeach()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(velko_case_header ${CMAKE_BINARY_DIR}/generated/text_case/unicode_lower_case_tables.h)
add_custom_command(
  OUTPUT ${velko_case_header}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/gen_lower_case.py ${VELKO_UNICODE_DATA} ${velko_case_header}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_lower_case.py ${VELKO_UNICODE_DATA}/UnicodeData.txt
          ${VELKO_UNICODE_DATA}/SpecialCasing.txt ${VELKO_UNICODE_DATA}/DerivedCoreProperties.txt
  COMMENT "Generating the Unicode lower-case tables"
  VERBATIM)
add_library(velko_text_case STATIC ${velko_text_case_dir}/text_case.cpp ${velko_case_header})
target_include_directories(velko_text_case PRIVATE ${CMAKE_BINARY_DIR}/generated/text_case)
velko_public_headers(velko_text_case src/main)
target_link_libraries(velko_text_case PUBLIC velko_base)
if(TARGET velko_shell)
  target_link_libraries(velko_shell PUBLIC velko_text_case)
endif()
