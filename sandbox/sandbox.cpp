#include "sandbox/sandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "sandbox/gated_server.h"
#include "sandbox/routing.h"
#include "sandbox/sites.h"
#include "sandbox/test_authority.h"
#include "sandbox/tls_server.h"

namespace kelbo::sandbox {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
// httplib listens with a queue of 5, which a burst of connections overflows.
constexpr int kListenBacklog = 256;

// Whom the sites' certificate is for: the sandbox's host names and loopback.
const std::vector<std::string> kTlsNames = {
    "localhost",         "127.0.0.1",   "kelbo.com",       "*.kelbo.com",      "*.taobao.com",
    "gw.api.taobao.com", "*.tmall.com", "v.t.sina.com.cn", "share.v.t.qq.com", "wpa.qq.com"};

// The same sites over TLS, on a port of their own that only the tunnel uses.
struct TlsListener {
    TestAuthority authority;
    Key key = MakeKey();
    Certificate certificate = authority.Issue(key.get(), kTlsNames);
    LoopbackTlsServer server{certificate.get(), key.get()};
};

}  // namespace

struct Sandbox::Impl {
    explicit Impl(SandboxOptions options)
        : data(SiteData::Load(options.dataDir)),
          log(std::move(options.log)),
          gatewayDelay(options.gatewayDelay),
          crashReportDir(options.crashReportDir.empty()
                             ? std::filesystem::current_path() / "crash-reports"
                             : options.crashReportDir),
          tls(options.tls ? std::make_unique<TlsListener>() : nullptr) {}

    // Waits the gateway delay, or less when the sandbox stops meanwhile.
    void WaitGatewayDelay() {
        std::unique_lock lock(mutex);
        stopping.wait_for(lock, gatewayDelay.load(), [this] { return stopped; });
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        Target target = SplitTarget(req.path, req.get_header_value("Host"));
        Exchange exchange{req,
                          res,
                          data,
                          std::move(target.host),
                          std::move(target.rest),
                          [this] { WaitGatewayDelay(); },
                          crashReportDir,
                          [this](const std::string& line) {
                              if (log) log(line);
                          }};
        ServeRequest(exchange);
    }

    void Log(const httplib::Request& req, const httplib::Response& res, bool overTls) {
        if (!log) return;
        Target target = SplitTarget(req.target, req.get_header_value("Host"));
        log(req.method + " " + (overTls ? "https://" : "") +
            (target.host.empty() ? "-" : target.host) + " " + target.rest + " " +
            std::to_string(res.status));
    }

    SiteData data;
    std::function<void(const std::string&)> log;
    std::atomic<std::chrono::milliseconds> gatewayDelay;
    std::filesystem::path crashReportDir;
    // Slow and idle clients wait for their requests off the workers, so a
    // crowd of them does not keep others' requests from being answered.
    GatedServer server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = 0;
    int listenSocket = -1;  // set by httplib's socket set-up, before it binds
    std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::unique_ptr<TlsListener> tls;
};

Sandbox::Sandbox(SandboxOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& impl = *impl_;
    // httplib's default adds SO_REUSEPORT, with which a second sandbox would
    // share a taken port instead of failing; keep only SO_REUSEADDR.
    impl.server.set_socket_options([&impl](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        impl.listenSocket = sock;
    });
    // Every path goes to the one dispatcher; proxy requests keep the whole
    // address in the path, which no fixed pattern would match.
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.Handle(req, res);
    };
    const std::string anyPath = "[\\s\\S]*";
    impl.server.Get(anyPath, handler);
    impl.server.Post(anyPath, handler);
    impl.server.set_logger([&impl](const httplib::Request& req, const httplib::Response& res) {
        impl.Log(req, res, false);
    });
    if (impl.tls) {
        impl.tls->server.Server().Get(anyPath, handler);
        impl.tls->server.Server().Post(anyPath, handler);
        impl.tls->server.Server().set_logger(
            [&impl](const httplib::Request& req, const httplib::Response& res) {
                impl.Log(req, res, true);
            });
    }
}

Sandbox::~Sandbox() { Stop(); }

int Sandbox::Start(int port) {
    Impl& impl = *impl_;
    if (impl.thread.joinable()) throw KelboError("the sandbox is already running");
    int bound = port == 0 ? impl.server.bind_to_any_port(kLoopback)
                          : (impl.server.bind_to_port(kLoopback, port) ? port : -1);
    if (bound <= 0) {
        throw KelboError("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port) +
                         " (port taken?)");
    }
    // Listening again on the bound socket only deepens its queue.
    if (::listen(impl.listenSocket, kListenBacklog) != 0) {
        throw KelboError("cannot listen on " + std::string(kLoopback) + ":" +
                         std::to_string(bound));
    }
    impl.port = bound;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopped = false;
    }
    impl.listenEnded = false;
    if (impl.tls)
        impl.server.TunnelConnectsTo(impl.tls->server.Port() > 0 ? impl.tls->server.Port()
                                                                 : impl.tls->server.Start());
    impl.server.StartConnections();
    impl.thread = std::thread([&impl] {
        impl.server.listen_after_bind();
        impl.listenEnded = true;
    });
    // A stop before the accept loop runs would be lost, so wait for it.
    while (!impl.server.is_running() && !impl.listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void Sandbox::Stop() {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopped = true;
    }
    impl.stopping.notify_all();
    impl.server.stop();
    if (impl.thread.joinable()) impl.thread.join();
    impl.server.EndConnections();
}

int Sandbox::Port() const { return impl_->port; }

std::string Sandbox::TlsAuthorityPem() const {
    return impl_->tls ? impl_->tls->authority.CertificatePem() : std::string();
}

void Sandbox::SetGatewayDelay(std::chrono::milliseconds delay) { impl_->gatewayDelay = delay; }

}  // namespace kelbo::sandbox
