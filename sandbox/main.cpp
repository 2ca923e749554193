// kelbo-sandbox: the outside world of KelboIE and renova on one loopback port.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "common/error.h"
#include "sandbox/sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: kelbo-sandbox [--port N] [--data DIR] [--gateway-delay-ms N] [--crash-reports DIR]\n"
    "                     [--tls-ca FILE]\n"
    "\n"
    "Serves the sites KelboIE and renova talk to on 127.0.0.1, chosen by host name.\n"
    "Point programs at it as their HTTP proxy: http_proxy=http://127.0.0.1:PORT for\n"
    "libcurl, --proxy-server=http://127.0.0.1:PORT for the web engine.\n"
    "\n"
    "  --port N              port to listen on; 0 (default) picks a free one\n"
    "  --data DIR            data folder; default: the \"data\" folder beside the program\n"
    "                        if there is one, else sandbox/data\n"
    "  --gateway-delay-ms N  wait N ms before every gateway answer (default 0)\n"
    "  --crash-reports DIR   where crash reports posted to update.kelbo.com/crash are\n"
    "                        kept; default: crash-reports in the working folder\n"
    "  --tls-ca FILE         serve the sites over https too, with a certificate from a\n"
    "                        CA made for this run, whose certificate goes to FILE (for\n"
    "                        CURL_CA_BUNDLE); https reaches it through the port as the\n"
    "                        proxy (https_proxy=http://127.0.0.1:PORT), by CONNECT\n"
    "  --help                this text\n"
    "\n"
    "Prints \"listening on 127.0.0.1:PORT\" once ready, logs one line per request to\n"
    "stderr, and runs until SIGINT or SIGTERM.\n";

// Exit status 2 marks a command-line mistake; the usage text follows the message.
int UsageError(const std::string& message) {
    std::cerr << "kelbo-sandbox: " << message << "\n" << kUsage;
    return 2;
}

// Only digits, and at most nine of them, so stoi stays within int. value is set even when it is
// over max, but false is returned then.
bool ParseCount(const std::string& text, int max, int& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoi(text);
    return value <= max;
}

// /proc/self/exe names the running program, so the folder beside it does not depend on the working
// folder. The fallback path is relative to the working folder.
fs::path DefaultDataDir() {
    std::error_code error;
    fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "data";
    if (!error && fs::is_directory(beside, error)) return beside;
    return "sandbox/data";
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int delayMs = 0;
    fs::path dataDir;
    fs::path crashReportDir;
    fs::path tlsAuthorityFile;
    // Every option except --help takes the next argument as its value, and a repeated option keeps
    // its last value.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg != "--port" && arg != "--data" && arg != "--gateway-delay-ms" &&
            arg != "--crash-reports" && arg != "--tls-ca") {
            return UsageError("unknown argument: " + arg);
        }
        if (i + 1 >= argc) return UsageError(arg + " needs a value");
        std::string value = argv[++i];
        if (arg == "--data") {
            dataDir = value;
        } else if (arg == "--crash-reports") {
            crashReportDir = value;
        } else if (arg == "--tls-ca") {
            tlsAuthorityFile = value;
        } else if (arg == "--port" && !ParseCount(value, 65535, port)) {
            return UsageError("--port needs a number from 0 to 65535");
        } else if (arg == "--gateway-delay-ms" && !ParseCount(value, 600000, delayMs)) {
            return UsageError("--gateway-delay-ms needs a number of milliseconds");
        }
    }
    if (dataDir.empty()) dataDir = DefaultDataDir();

    // The server threads inherit this mask, so only sigwait below sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has gone then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Room for the connections the sandbox keeps open (4096 at most).
    rlimit files{};
    // The soft limit is raised to 8192 but never above the hard limit; a failure leaves it as it
    // was.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 8192) {
        files.rlim_cur = std::min<rlim_t>(8192, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }

    std::mutex logMutex;
    kelbo::sandbox::SandboxOptions options;
    options.dataDir = dataDir;
    options.gatewayDelay = std::chrono::milliseconds(delayMs);
    options.crashReportDir = crashReportDir;
    options.tls = !tlsAuthorityFile.empty();
    // The lock keeps each line whole when several calls happen at once.
    options.log = [&logMutex](const std::string& line) {
        std::lock_guard lock(logMutex);
        std::cerr << line << std::endl;
    };
    try {
        kelbo::sandbox::Sandbox sandbox(std::move(options));
        // Start returns the port actually bound, which differs from port only when port is 0.
        int bound = sandbox.Start(port);
        if (!tlsAuthorityFile.empty()) {
            // The CA certificate exists only once the sandbox has started. An empty or unreadable
            // file afterwards is treated as a failure to write it.
            std::ofstream(tlsAuthorityFile, std::ios::binary | std::ios::trunc)
                << sandbox.TlsAuthorityPem();
            std::error_code error;
            if (fs::file_size(tlsAuthorityFile, error) == 0 || error) {
                throw kelbo::KelboError("cannot write " + tlsAuthorityFile.string());
            }
        }
        // std::endl flushes, so a process reading stdout sees the line as soon as the server is
        // ready.
        std::cout << "listening on 127.0.0.1:" << bound << std::endl;
        int received = 0;
        // Returns once SIGINT or SIGTERM arrives; both were blocked above, so neither ends the
        // process directly.
        sigwait(&signals, &received);
        sandbox.Stop();
    } catch (const kelbo::KelboError& e) {
        std::cerr << "kelbo-sandbox: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
