# The application title (string 57344), which selects the edition at start-up. The one
# build option VASKORA_EDITION_TITLE goes into the program's own strings (a generated
# source of vaskora_appcore) and into every language library (hullangen --title), so the
# program and its libraries always carry the same title.
#
# The title is also the settings key below the company key ("Software\<company>\<title>"),
# so characters that cannot stand in a key path are refused here: the key separator "\"
# and control characters (a line break would end the key's line in the settings file).
# An empty title is refused too. A long title is accepted; the program cuts it where it
# shows it and where it names the settings key (AppTitle() in src/appcore/ownstrings.h).
set(VASKORA_EDITION_TITLE "TAVU Vadavoziduzi" CACHE STRING
    "Application title (string 57344); it selects the edition: one of the edition names, or any other text for the standard edition")

include(${CMAKE_CURRENT_LIST_DIR}/EditionTitleCheck.cmake)
vaskora_check_edition_title("${VASKORA_EDITION_TITLE}")
message(STATUS "Application title (edition): ${VASKORA_EDITION_TITLE}")

# The title as a C string literal: quotes escaped; every other byte (UTF-8 included)
# stands as it is. A "?" is escaped too, so no trigraph-like sequence can form.
string(REPLACE "\"" "\\\"" _literal "${VASKORA_EDITION_TITLE}")
string(REPLACE "?" "\\?" _literal "${_literal}")
set(VASKORA_EDITION_TITLE_LITERAL "\"${_literal}\"")
set(VASKORA_EDITION_TITLE_SOURCE ${CMAKE_BINARY_DIR}/generated/edition_title.cpp)
configure_file(${CMAKE_SOURCE_DIR}/cmake/edition_title.cpp.in ${VASKORA_EDITION_TITLE_SOURCE} @ONLY)
