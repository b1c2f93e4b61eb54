# The check of the application title (see EditionTitle.cmake): empty, a backslash or a
# control character fail the configuration with a message. Also a script of its own, so
# the check can be tried without configuring a build:
#   cmake -DVASKORA_EDITION_TITLE=<title> -P cmake/EditionTitleCheck.cmake
function(vaskora_check_edition_title title)
  if(title STREQUAL "")
    message(FATAL_ERROR "VASKORA_EDITION_TITLE is empty: the application title selects the edition and names "
                        "the settings key; give one, e.g. -DVASKORA_EDITION_TITLE=Vaskora")
  endif()
  string(FIND "${title}" "\\" _backslash)
  if(NOT _backslash EQUAL -1)
    message(FATAL_ERROR "VASKORA_EDITION_TITLE \"${title}\" holds a backslash, which cannot stand in the "
                        "settings key path (it separates the key's levels)")
  endif()
  # Control characters: bytes 1 to 31 and 127 (CMake strings hold no byte 0).
  foreach(_code RANGE 1 31)
    string(ASCII ${_code} _char)
    string(FIND "${title}" "${_char}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "VASKORA_EDITION_TITLE holds the control character ${_code} at byte ${_at}, which "
                          "cannot stand in the settings key path")
    endif()
  endforeach()
  string(ASCII 127 _del)
  string(FIND "${title}" "${_del}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "VASKORA_EDITION_TITLE holds the control character 127 at byte ${_at}, which cannot "
                        "stand in the settings key path")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vaskora_check_edition_title("${VASKORA_EDITION_TITLE}")
endif()
