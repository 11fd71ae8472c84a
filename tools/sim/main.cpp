#include "sim/CommandLine.h"
#include "sim/ControlCommand.h"
#include "sim/Simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads control lines from standard input without blocking the wait for
// signals. Gives false once standard input has ended.
bool readControlInput(std::string& buffer, sim::Simulator& simulator, bool& quit) {
    char chunk[1024];
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (count <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(count));
    std::size_t end = 0;
    while ((end = buffer.find('\n')) != std::string::npos && !quit) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const sim::ControlResult result = sim::runControlCommand(simulator, line);
        if (!result.output.empty()) {
            std::cout << result.output << std::endl;
        }
        quit = result.quit;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const sim::CommandLine commandLine =
        sim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        std::cout << sim::usageText();
        return 0;
    }
    if (commandLine.version) {
        std::cout << sim::versionText();
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::cerr << "nolvane-sim: " << commandLine.error << "\n" << sim::usageText();
        return 2;
    }

    // The signals are taken from a descriptor; they are blocked before the
    // simulator's thread starts, so that it inherits the mask and never
    // receives them itself.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("nolvane-sim: signalfd");
        return 1;
    }

    sim::Simulator simulator(commandLine.options);
    if (!simulator.start()) {
        std::cerr << "nolvane-sim: " << simulator.errorText() << "\n";
        return 1;
    }
    std::cout << simulator.slavePath() << "\n";
    if (!commandLine.options.linkPath.empty()) {
        std::cout << "link " << commandLine.options.linkPath << "\n";
    }
    std::cout.flush();

    // Standard input may be /dev/null when started in the background; its end
    // only ends the control commands, not the simulator.
    bool inputOpen = true;
    bool quit = false;
    std::string buffer;
    while (!quit) {
        pollfd descriptors[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(descriptors, inputOpen ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (descriptors[0].revents & POLLIN) {
            break;
        }
        if (inputOpen && (descriptors[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            inputOpen = readControlInput(buffer, simulator, quit);
        }
    }
    simulator.stop();
    close(signalFd);
    return 0;
}
