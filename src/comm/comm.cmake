# Interface settings, the connection interface and the Modbus driver (Qt-free). The
# Modbus access library is bound by name at run time.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/interfacesettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tolvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceconnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceconnectionmodbus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceconnectionmodbus_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ostrel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceconnectioniso1745.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceconnectioniso1745_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ticktimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csvlogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecycleqvx1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclesinta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclemulti.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclenpx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclemrx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclesintasystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecycleqv800.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclehlm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecycleqv98.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlinecyclefb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serialports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interfacesetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batchinterface.cpp)
list(APPEND CORE_LIBS vaskora_online vaskora_devmodel vaskora_appcore ${CMAKE_DL_LIBS})
