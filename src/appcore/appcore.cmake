# Qt-free services of the application: the options object, formatted and time texts,
# file paths, the version text, waiting, the language selection and the loader of the
# user-interface language libraries, and the program's own strings.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/appstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apputil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filepath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locstring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locstring_escape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownstrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timetext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uilibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/versiontext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waiting.cpp
  # The application title of this build (cmake/EditionTitle.cmake).
  ${VASKORA_EDITION_TITLE_SOURCE})
list(APPEND CORE_LIBS ${CMAKE_DL_LIBS})
