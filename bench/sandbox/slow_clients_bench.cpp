// How long a normal request to the sandbox takes while a crowd of clients
// trickles requests it never finishes, a byte a second: none, 500 from one
// address, 500 spread over 50 addresses. Prints the median and the slowest of
// the requests and how many slow connections the sandbox has closed.
//   bench_slow_clients [--requests 50] [--clients 500]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/sandbox.h"
#include "tests/support/slow_clients.h"

using namespace std::chrono;

namespace {

double Milliseconds(steady_clock::duration d) { return duration<double, std::milli>(d).count(); }

void Measure(int port, const char* what, size_t clients, size_t addresses, int requests) {
    std::unique_ptr<kelbo::test::SlowClients> crowd;
    if (clients > 0) crowd = std::make_unique<kelbo::test::SlowClients>(port, clients, addresses);
    std::this_thread::sleep_for(milliseconds(200));  // all accepted
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < requests; ++i) {
        httplib::Client client("www.kelbo.com", 80);
        client.set_proxy("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        client.set_connection_timeout(60, 0);
        const auto start = steady_clock::now();
        const httplib::Result r = client.Get("/");
        times.push_back(Milliseconds(steady_clock::now() - start));
        if (!r || r->status != 200) ++failed;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-32s median %7.2f ms   slowest %7.2f ms   failed %d", what,
                times[times.size() / 2], times.back(), failed);
    if (crowd) std::printf("   slow ones closed %zu of %zu", crowd->ClosedByServer(), clients);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int requests = 50;
    size_t clients = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--requests") requests = std::atoi(argv[i + 1]);
        if (option == "--clients") clients = std::strtoul(argv[i + 1], nullptr, 10);
    }
    kelbo::sandbox::SandboxOptions options;
    options.dataDir = KELBO_SANDBOX_BUILD_DATA;
    kelbo::sandbox::Sandbox sandbox(std::move(options));
    const int port = sandbox.Start(0);
    const std::string crowd = std::to_string(clients) + " slow clients";
    Measure(port, "no slow clients", 0, 1, requests);
    Measure(port, (crowd + ", one address").c_str(), clients, 1, requests);
    Measure(port, (crowd + ", 50 addresses").c_str(), clients, 50, requests);
    return 0;
}
