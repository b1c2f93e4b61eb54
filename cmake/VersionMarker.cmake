# The version marker: every program and library we build carries a fixed 16-byte
# magic followed by four 16-bit little-endian numbers (major, minor, build,
# revision), in the section ".vsk_version". GetFileVersionText (src/appcore/versiontext.h)
# takes it from that section of an ELF file and otherwise finds it anywhere in a file.
#
#   vaskora_embed_version(<target> <major> <minor> <build> <revision>)
#
# adds a small generated source holding the marker to the target. The product
# version of Orvandel and its libraries is VASKORA_PRODUCT_VERSION (top CMakeLists);
# the device servers carry VASKORA_SERVER_VERSION (major version 4).
include_guard(GLOBAL)

# The device servers' version: major 4, the rest as the product's.
set(VASKORA_SERVER_VERSION ${VASKORA_PRODUCT_VERSION})
list(REMOVE_AT VASKORA_SERVER_VERSION 0)
list(PREPEND VASKORA_SERVER_VERSION 4)

set(_VASKORA_VERSION_MARKER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/versionmarker.c.in)

function(vaskora_embed_version target major minor build revision)
  foreach(_part major minor build revision)
    if(NOT "${${_part}}" MATCHES "^[0-9]+$" OR ${${_part}} GREATER 65535)
      message(FATAL_ERROR "vaskora_embed_version(${target}): ${_part} '${${_part}}' is not a 16-bit number")
    endif()
  endforeach()
  set(VM_MAJOR ${major})
  set(VM_MINOR ${minor})
  set(VM_BUILD ${build})
  set(VM_REVISION ${revision})
  string(MAKE_C_IDENTIFIER "${target}" VM_TARGET_ID)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/vaskora_version_${target}.c)
  configure_file(${_VASKORA_VERSION_MARKER_TEMPLATE} ${_out} @ONLY)
  target_sources(${target} PRIVATE ${_out})
  set_source_files_properties(${_out} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
endfunction()
