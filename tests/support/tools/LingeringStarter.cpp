// Starts a program and goes on running for some seconds before it ends, as a
// program that restarts the monitor may still be ending when the monitor
// starts (run under the monitor's name, it stands for the old monitor).
//   LingeringStarter <program> <seconds>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: LingeringStarter <program> <seconds>\n", stderr);
        return 2;
    }
    char* const arguments[] = {argv[1], nullptr};
    pid_t started = -1;
    if (posix_spawn(&started, argv[1], nullptr, nullptr, arguments, environ) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    sleep(static_cast<unsigned>(std::atoi(argv[2])));
    return 0;
}
