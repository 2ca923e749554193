#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/services/startup_requests.h"
#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "sandbox/sandbox.h"

namespace kelbo::test {

// The sandbox in this process, serving the data folder the build made (with
// its enciphered configuration and st.dat), as the programs' HTTP proxy.
// One per process: the web engine reads its proxy only once.
class SandboxWorld {
  public:
    static SandboxWorld& Instance() {
        static SandboxWorld world;
        return world;
    }

    static std::filesystem::path DataDir() { return KELBO_SANDBOX_BUILD_DATA; }

    sandbox::Sandbox& Sandbox() { return sandbox_; }
    int Port() const { return port_; }
    std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Requests the gateway has answered so far.
    int GatewayRequests() const { return gatewayRequests_; }

    // A shared state object set up the browser's way: the packaged settings
    // from the sandbox's st.dat, the configuration from its server.
    std::unique_ptr<TCommon> MakeCommon() const {
        TZipFile zip((DataDir() / "settings/st.dat").string());
        auto common = std::make_unique<TCommon>("", &zip);
        DownloadAppConfig(*common);
        return common;
    }

  private:
    SandboxWorld() : sandbox_(Options()) {
        port_ = sandbox_.Start(0);
        // libcurl goes through the sandbox, except to loopback test servers;
        // the web engine takes its flags when it starts.
        setenv("http_proxy", ProxyUrl().c_str(), 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        unsetenv("NO_PROXY");
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", ("--proxy-server=" + ProxyUrl()).c_str(), 1);
    }

    sandbox::SandboxOptions Options() {
        sandbox::SandboxOptions options;
        options.dataDir = DataDir();
        options.log = [this](const std::string& line) {
            if (line.find(" gw.api.taobao.com ") != std::string::npos) ++gatewayRequests_;
        };
        return options;
    }

    std::atomic<int> gatewayRequests_{0};
    sandbox::Sandbox sandbox_;
    int port_ = 0;
};

}  // namespace kelbo::test
