// Files of the build and source trees that a test program reads. The build names them relative to
// the folder of the test programs (dorvex_test_files in tests/CMakeLists.txt), so a test program
// finds them wherever the trees are, as long as they keep their places: in the build tree, and
// unpacked from the Windows check kit on another machine.
#pragma once

#include <filesystem>
#include <string>

namespace dx::test {

// The running program's own file.
std::filesystem::path runningProgram();
// The full path of a tree file named relative to the folder of the running test program.
std::filesystem::path treeFile(const char* fromTestPrograms);
// The same as UTF-8 text in the platform's own form.
std::string treeFileText(const char* fromTestPrograms);

}  // namespace dx::test
