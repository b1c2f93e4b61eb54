vaskora_test(test_menutemplate SOURCES ${CMAKE_CURRENT_LIST_DIR}/menutemplate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowplacement_test.cpp LIBS vaskora_ui)
vaskora_test(test_docview SOURCES ${CMAKE_CURRENT_LIST_DIR}/docview_test.cpp LIBS vaskora_ui_gui Qt6::Test GUI)
vaskora_test(test_progressdlg SOURCES ${CMAKE_CURRENT_LIST_DIR}/progressdlg_test.cpp LIBS vaskora_ui_gui GUI)
vaskora_test(test_uiwidgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/uiwidgets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbarpictures_test.cpp LIBS vaskora_ui_gui vaskora_hullan_tables GUI)
foreach(_t test_menutemplate test_docview test_progressdlg test_uiwidgets)
  if(TARGET ${_t})
    add_dependencies(${_t} Hullan2G Hullan2E)
  endif()
endforeach()
