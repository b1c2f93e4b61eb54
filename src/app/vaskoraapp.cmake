#The application object(start - up, exit, application commands) and the start dialogs.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR} / vaskoraapp.cpp ${CMAKE_CURRENT_LIST_DIR} /
     recentfilelist.cpp ${CMAKE_CURRENT_LIST_DIR} / welcomedlg.cpp ${CMAKE_CURRENT_LIST_DIR} /
     branddlg.cpp ${CMAKE_CURRENT_LIST_DIR} / tipdlg.cpp ${CMAKE_CURRENT_LIST_DIR} /
     templateselectdlg.cpp ${CMAKE_CURRENT_LIST_DIR} / logolayout.cpp ${CMAKE_CURRENT_LIST_DIR} / apputil.cpp)
    list(APPEND GUI_LIBS vaskora_project_gui vaskora_devmodel)
