// A file's bytes, as the tests compare what was written.
#ifndef ORBEL_TESTS_SUPPORT_FILECONTENTS_H
#define ORBEL_TESTS_SUPPORT_FILECONTENTS_H

#include <fstream>
#include <sstream>
#include <string>

namespace hosttest {

// Empty when the file cannot be read.
inline std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace hosttest

#endif
