# Gives the server image IMAGE each of the comma-separated NAMES in the folder DIR: a
# hard link where the file system has them, a copy where not. A name left from an
# earlier build is replaced, never written through (it may be another image's link).
string(REPLACE "," ";" _names "${NAMES}")
foreach(_name ${_names})
  file(REMOVE "${DIR}/${_name}")
  file(CREATE_LINK "${IMAGE}" "${DIR}/${_name}" RESULT _result COPY_ON_ERROR)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${DIR}/${_name}: ${_result}")
  endif()
endforeach()
