// devserver: development backend on loopback (CDN folder, route modules, faults, request log).
// Prints one line "devserver ready http=P https=P mismatch=P ca=FILE" once it serves, and stops
// on SIGTERM/SIGINT or after --max-seconds.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "server.h"

int main(int argc, char** argv) {
    using namespace devserver;
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        FaultTable check;
        for (const auto& fault : options.faults) check.AddAssignment(fault);
    } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << "\n" << Usage();
        return 2;
    }

    // Every thread started below inherits this mask; only sigtimedwait here sees the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        const auto certificates = EnsureCertificates(options.state_dir);
        DevServer server(options, certificates);
        server.Start();
        std::cout << "devserver ready http=" << server.HttpPort() << " https=" << server.HttpsPort()
                  << " mismatch=" << server.MismatchPort()
                  << " ca=" << certificates.ca_cert.string() << std::endl;

        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(options.max_seconds);
        while (true) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::seconds(0)) {
                std::cerr << "devserver: stopping after " << options.max_seconds << " s\n";
                break;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            const int sig = sigtimedwait(&stop_signals, nullptr, &wait);
            if (sig > 0) break;
            if (sig < 0 && errno != EAGAIN && errno != EINTR) break;
        }
        if (!server.Stop(std::chrono::milliseconds(100))) {
            // Idle keep-alive connections would hold the exit for seconds; the state is in
            // memory only, so leaving now loses nothing.
            std::fflush(nullptr);
            std::_Exit(0);
        }
    } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
