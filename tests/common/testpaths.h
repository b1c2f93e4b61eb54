// The folders the tests and benches work with: the program folder of the build, the
// build and source trees, the test data and the device-support sources.
//
// Their paths are compiled into one source the build generates (testpaths.cpp.in), not
// into the compile line of every test: a test's object file then does not depend on the
// folder the tree is checked out in, and the compiler cache serves it to every checkout.
#pragma once

namespace testpaths {

const char* BinDir();     // build/bin, laid out as the installed program
const char* BuildDir();   // the build tree
const char* SourceDir();  // the source tree
const char* DataDir();    // tests/data
const char* DevicesDir(); // support/devices
const char* ToolDir();    // build/tests: the tests' own helper programs
const char* Program();    // the program, build/bin/Orvandel

} // namespace testpaths

#define VASKORA_TEST_BIN_DIR (::testpaths::BinDir())
#define VASKORA_TEST_BUILD_DIR (::testpaths::BuildDir())
#define VASKORA_TEST_SOURCE_DIR (::testpaths::SourceDir())
#define VASKORA_TEST_DATA_DIR (::testpaths::DataDir())
#define VASKORA_TEST_DEVICES_DIR (::testpaths::DevicesDir())
#define VASKORA_TEST_TOOL_DIR (::testpaths::ToolDir())
#define VASKORA_TEST_PROGRAM (::testpaths::Program())
