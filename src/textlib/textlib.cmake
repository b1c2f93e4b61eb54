# The text resource libraries: one source built once per text kind and language, each
# build with the tables generated from that language's text list in support/devices/texts.
#   XavelG.vkr  German enumeration texts        (kind enum)
#   XotilI.vkr  Italian user-interface texts    (kinds ui and title)
#   XunorE.vkr  English parameter and signal names (kind name)
# The program loads them from its folder by file name (see devmodel/textlibraries.h).

set(TEXTLIB_LIST_DIR ${CMAKE_SOURCE_DIR}/support/devices/texts)
set(TEXTLIB_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools)

add_executable(textlib_gen ${CMAKE_CURRENT_LIST_DIR}/textlib_gen.cpp)
target_include_directories(textlib_gen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(textlib_gen PRIVATE vaskora_platform)
set_target_properties(textlib_gen PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${TEXTLIB_TOOLS_DIR})

# vaskora_text_library(<name> <language letter> <kind>...)
function(vaskora_text_library name letter)
  set(_list ${TEXTLIB_LIST_DIR}/${letter}.tsv)
  set(_inc ${CMAKE_CURRENT_BINARY_DIR}/textlib_${name}.inc)
  add_custom_command(OUTPUT ${_inc}
    COMMAND textlib_gen ${_list} ${_inc} ${ARGN}
    DEPENDS textlib_gen ${_list}
    COMMENT "Generating the tables of ${name}"
    VERBATIM)
  add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/textlib.cpp ${_inc})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".vkr"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF
    LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/textlib.map)
  target_compile_definitions(${name} PRIVATE TEXTLIB_DATA_INCLUDE="${_inc}")
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/textlib.map)
endfunction()

vaskora_text_library(XavelG G enum)
vaskora_text_library(XotilI I ui title)
vaskora_text_library(XunorE E name)
