# Options object, formatted texts, paths, time texts, waiting, the version text and
# the language selection (core, no Qt).
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apputil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filepath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locstring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownstrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timetext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/versiontext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waiting.cpp)
