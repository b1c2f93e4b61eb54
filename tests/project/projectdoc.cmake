# Device slots, the open list, project open and save against the real device-library
# server and the shipped device support (core; also in the sanitizer build).
vaskora_test(test_projectcore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/projectdevice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectcore_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectfile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicelist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slotrelease_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fulldisk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectopen_test.cpp
  LIBS vaskora_project)
if(TARGET test_projectcore)
  add_dependencies(test_projectcore vaskora_devservers vaskora_devices Hullan2E)
endif()

# The project document in the program's main window (offscreen).
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
endif()
vaskora_test(test_vaskoradoc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/linearisation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/couplermap_test.cpp ${CMAKE_CURRENT_LIST_DIR}/exportfulldisk_test.cpp
  LIBS vaskora_project_gui vaskora_app_gui vaskora_online Qt6::Test GUI)
if(TARGET test_vaskoradoc)
  add_dependencies(test_vaskoradoc vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()

# A project of many devices opened through the document with the family simulations, as
# the program opens it, against the core open (offscreen).
vaskora_test(test_programopen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/programopen_test.cpp
  LIBS vaskora_project_gui vaskora_app_gui vaskora_online vaskora_sim GUI)
if(TARGET test_programopen)
  add_dependencies(test_programopen vaskora_devservers vaskora_devices Hullan2E Hullan2G kavorm PlantG PlantE VyTrend pravik)
endif()

# The device-type selection dialog and grid (offscreen).
vaskora_test(test_deviceselect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deviceselect_test.cpp
  LIBS vaskora_project_gui GUI)
if(TARGET test_deviceselect)
  add_dependencies(test_deviceselect vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()

# The dialogs around transfers: access code, wait, device compare (offscreen).
vaskora_test(test_transferdlgs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transferdlgs_test.cpp
  LIBS vaskora_project_gui Qt6::Test GUI)
if(TARGET test_transferdlgs)
  add_dependencies(test_transferdlgs vaskora_devservers vaskora_devices Hullan2E)
endif()

# The batch run's lines, checks and runs through a host of the test's (core).
vaskora_test(test_batchrun
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchrun_test.cpp
  LIBS vaskora_project vaskora_comm)
if(TARGET test_batchrun)
  add_dependencies(test_batchrun Hullan2E)
endif()
