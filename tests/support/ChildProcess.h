// Running a test's body in a child process of its own, for tests that limit
// the child's address space or its time.
#ifndef ORBEL_TESTS_CHILDPROCESS_H
#define ORBEL_TESTS_CHILDPROCESS_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

// AddressSanitizer reserves terabytes of address space for its shadow memory
// as the process starts, so no limit on the address space can be set under
// it: the tests that need one are skipped there (ORBEL_ADDRESS_SANITIZER).
#include "Sanitizers.h"

namespace hosttest {

// Runs body in a child process; what body said, or how the child ended (an
// alarm that stops it is told as not finishing in time). With seconds, the
// child is stopped after that long; with an address space, it cannot grow
// past that many bytes in all.
inline std::string inChild(const std::function<std::string()> &body, unsigned seconds = 0, rlim_t addressSpace = 0)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        alarm(seconds);
        const struct rlimit limit = {addressSpace, addressSpace};
        if (addressSpace != 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        std::string said = body();
        _exit(write(out[1], said.data(), said.size()) == (ssize_t)said.size() ? 0 : 2);
    }
    close(out[1]);
    std::string said;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "the child did not finish in time " + said;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + " " + said;
    return said;
}

} // namespace hosttest

#endif
