# Quiet runs open no modal window: the prompts and dialogs the batch paths can reach,
# each refused with its text logged (offscreen).
vaskora_test(test_quietgate SOURCES ${CMAKE_CURRENT_LIST_DIR}/quietgate_test.cpp
  LIBS vaskora_project_gui vaskora_ui_gui GUI)
if(TARGET test_quietgate)
  add_dependencies(test_quietgate Hullan2E)
endif()
