# Interface settings, the Modbus connection against the device emulator, and the Modbus
# access library.
vaskora_test(test_comm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfacesettings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/modbusconnection_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tolvane_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emulatorwindow_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorfiles_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tolvane_timeout_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/modbustransfer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/modbuslists_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/serialports_test.cpp ${CMAKE_CURRENT_LIST_DIR}/childend_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interfacesetup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/onlinecycle_test.cpp ${CMAKE_CURRENT_LIST_DIR}/csvlogger_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pathkinds_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/onlinecycle_emulator_test.cpp ${CMAKE_CURRENT_LIST_DIR}/onlinecyclefamily_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/onlinecyclemulti_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/onlinecyclesystem_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/familycontent_test.cpp ${CMAKE_CURRENT_LIST_DIR}/familycontent_hlm_test.cpp
  LIBS vaskora_comm vaskora_famline vaskora_program)
# The ISO 1745 driver through Ostrel against the emulator's ISO 1745 mode.
# The driver's guards on a stand-in for the library (fakeostrel.cpp) and Ostrel on a
# scripted device.
add_library(fakeostrel SHARED ${CMAKE_CURRENT_LIST_DIR}/fakeostrel.cpp)
set_target_properties(fakeostrel PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden
                                            LIBRARY_OUTPUT_DIRECTORY ${VASKORA_BIN_DIR})
vaskora_test(test_iso1745 SOURCES ${CMAKE_CURRENT_LIST_DIR}/iso1745_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iso1745_faults_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ostrel_test.cpp
  LIBS vaskora_comm vaskora_famline ostrel_line)
add_dependencies(test_iso1745 emulator ostrel fakeostrel vaskora_devices)
add_dependencies(test_comm emulator tolvane ostrel Hullan2E vaskora_devservers vaskora_devices)

# The communication at the project document's seam: a device slot's connection against
# the emulator (apart from test_comm: the project tests' runtime stand-ins are not linked).
# With the GUI built, the slot's engine factory (it hands the engines' posts to the Qt
# event loop) is tested here too.
set(_commsetup_sources ${CMAKE_CURRENT_LIST_DIR}/commsetup_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transfercommands_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lostserver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sintasystem_test.cpp ${CMAKE_CURRENT_LIST_DIR}/writeserverdeath_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transferstop_test.cpp ${CMAKE_CURRENT_LIST_DIR}/writefailure_test.cpp
    ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp)
set(_commsetup_libs vaskora_comm vaskora_project)
if(NOT VASKORA_CORE_ONLY)
  list(APPEND _commsetup_sources ${CMAKE_SOURCE_DIR}/src/app/enginesetup.cpp ${CMAKE_CURRENT_LIST_DIR}/goonline_test.cpp)
  list(APPEND _commsetup_libs vaskora_ui_gui Qt6::Widgets)
endif()
vaskora_test(test_commsetup SOURCES ${_commsetup_sources} LIBS ${_commsetup_libs})
if(TARGET test_commsetup AND NOT VASKORA_CORE_ONLY)
  target_compile_definitions(test_commsetup PRIVATE VASKORA_TEST_ENGINE_SETUP=1)
endif()
target_include_directories(test_commsetup PRIVATE ${CMAKE_SOURCE_DIR}/tests/project ${CMAKE_SOURCE_DIR}/tests/devmodel)
add_dependencies(test_commsetup emulator tolvane vaskora_devservers vaskora_devices Hullan2E plctool faultserver)

# The transfer commands and the live trend windows in the program's main window against
# the emulator, and going online with the device's simulation, a Q90S and an Npx project
# (offscreen).
vaskora_test(test_transfercommands_gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfercommands_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interfacedlg_test.cpp ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp
          ${CMAKE_CURRENT_LIST_DIR}/livetrend_gui_test.cpp ${CMAKE_SOURCE_DIR}/src/app/enginesetup.cpp
          ${CMAKE_CURRENT_LIST_DIR}/simonline_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/simonline_npx_gui_test.cpp ${CMAKE_SOURCE_DIR}/src/app/interfacedialogsetup.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sintamodulelist_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/documentcommands_gui_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/isoonline_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/writedialog_gui_test.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui vaskora_online_gui vaskora_app_gui vaskora_sim GUI)
if(TARGET test_transfercommands_gui)
  # The parameter window, registered by class name as in the program.
  target_link_libraries(test_transfercommands_gui PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>")
  target_include_directories(test_transfercommands_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests/project)
  add_dependencies(test_transfercommands_gui emulator tolvane ostrel vaskora_devservers vaskora_devices Hullan2E kavorm PlantG
                   PlantE VyTrend)
endif()

# The CSV logging commands and Apply Trend Settings of an online project in the program's
# main window against the emulator (offscreen).
vaskora_test(test_loggercommands_gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loggercommands_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
          ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp ${CMAKE_SOURCE_DIR}/src/app/enginesetup.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui vaskora_online_gui vaskora_app_gui vaskora_sim GUI)
if(TARGET test_loggercommands_gui)
  target_include_directories(test_loggercommands_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests/project)
  add_dependencies(test_loggercommands_gui emulator tolvane vaskora_devservers vaskora_devices Hullan2E VyTrend)
endif()
