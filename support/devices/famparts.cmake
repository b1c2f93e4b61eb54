# Writes the shared parts of the family sources (<part>.famshare) as a table the family-
# data library compiles in, so that every reader of a source finds a "use <part>" line's
# part without reading a file: cmake -DOUT=<inc> -DPARTS="<file>;..." -P famparts.cmake
set(_inc "// Generated from support/devices/*.famshare: do not edit.\n")
string(APPEND _inc "static constexpr SharedPart kSharedParts[] = {\n")
foreach(_p ${PARTS})
  get_filename_component(_name ${_p} NAME_WE)
  file(READ ${_p} _text)
  string(FIND "${_text}" ")FAMPART\"" _bad)
  if(NOT _bad EQUAL -1)
    message(FATAL_ERROR "${_p}: the text )FAMPART\" ends the generated literal")
  endif()
  string(APPEND _inc "    {\"${_name}\", R\"FAMPART(${_text})FAMPART\"},\n")
endforeach()
string(APPEND _inc "};\n")
# Written only when it changed, so that an unchanged part rebuilds nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  if(_old STREQUAL _inc)
    return()
  endif()
endif()
file(WRITE ${OUT} "${_inc}")
