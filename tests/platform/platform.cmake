vaskora_test(test_platform SOURCES
  codepage_test.cpp numtext_test.cpp registry_test.cpp profile_test.cpp files_test.cpp clipboard_test.cpp
  textlist_test.cpp atomicfile_test.cpp textutil_test.cpp dib_test.cpp portmap_test.cpp
  LIBS vaskora_platform)
