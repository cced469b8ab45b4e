// orbel-host: loads plug-ins, runs a script of commands against their
// objects and prints what the objects do. See docs/orbel-host.md.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "script.h"

namespace {

const char *kUsage =
    "usage: orbel-host [--plugins DIR] [--path DIR]... [--sr HZ] [--vs FRAMES] [--trace-notify] [SCRIPT | -]\n";

// Writes the reason and then the usage text to standard error, and returns exit status 2, which is
// kept apart from the 1 that an unreadable or failing script gives.
int usageError(const std::string &why)
{
    std::cerr << "orbel-host: " << why << '\n' << kUsage;
    return 2;
}

// The plug-in folder of the build: ../plugins beside the runner's own folder.
std::string defaultPlugins()
{
    char self[4096];
    // readlink does not end its result with a NUL, so one byte is kept free for it. When the link
    // cannot be read, the plug-ins are looked for in "plugins" under the working folder.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "plugins";
    self[n] = 0;
    std::string path(self);
    std::string folder = path.substr(0, path.rfind('/'));
    return folder + "/../plugins";
}

// True only when the whole text is a number above 0 and below 1e9: "48000" passes, while "48k",
// "0" and an empty word fail.
bool parsePositive(const char *text, double *value)
{
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return *text && !*end && *value > 0 && *value < 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    runner::Options options;
    options.plugins = defaultPlugins();
    std::string scriptName;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        double v = 0;
        if (arg == "--plugins" && hasValue) {
            options.plugins = argv[++i];
        } else if (arg == "--path" && hasValue) {
            options.searchPaths.push_back(argv[++i]);
        } else if (arg == "--sr" && hasValue) {
            if (!parsePositive(argv[++i], &v))
                return usageError("--sr takes a sample rate in Hz");
            options.sampleRate = v;
        } else if (arg == "--vs" && hasValue) {
            // The vector size must also be whole and at most 65536, so "64" passes and "64.5"
            // fails.
            if (!parsePositive(argv[++i], &v) || v != (long)v || v > 65536)
                return usageError("--vs takes a whole number of frames from 1 to 65536");
            options.vectorSize = (long)v;
        } else if (arg == "--trace-notify") {
            options.traceNotify = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if ((arg == "-" || arg[0] != '-') && scriptName.empty()) {
            scriptName = arg;
        } else {
            return usageError("unexpected argument \"" + arg + "\"");
        }
    }
    if (scriptName.empty() || scriptName == "-")
        return runner::runScript(std::cin, options, std::cout, std::cerr);
    std::ifstream script(scriptName);
    if (!script) {
        std::cerr << "orbel-host: cannot read " << scriptName << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    size_t slash = scriptName.rfind('/');
    // The script's folder joins the search path: "tests/a.txt" gives "tests", "/a.txt" gives "/",
    // and a bare name gives ".".
    options.scriptFolder = slash == std::string::npos ? "." : scriptName.substr(0, slash == 0 ? 1 : slash);
    return runner::runScript(script, options, std::cout, std::cerr);
}
