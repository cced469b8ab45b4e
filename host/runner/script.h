// The script interpreter of orbel-host: one command per line, every event
// printed in the runner's fixed output format.
#ifndef ORBEL_RUNNER_SCRIPT_H
#define ORBEL_RUNNER_SCRIPT_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace runner {

struct Options {
    std::string plugins;                  // folder of CLASS.so
    std::vector<std::string> searchPaths; // --path folders
    std::string scriptFolder;             // "" for standard input
    double sampleRate = 48000;
    long vectorSize = 64;
    bool traceNotify = false;
};

// Runs every line of the script; events go to out, a script error (one line
// naming the line number) to err. Returns 0 when every line ran, 1 on a
// script error, which stops the script. The objects are freed at the end.
int runScript(std::istream &script, const Options &options, std::ostream &out, std::ostream &err);

} // namespace runner

#endif
