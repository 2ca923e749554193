#pragma once

#include <memory>
#include <string>

namespace kelbo::sandbox {

// A site on loopback over HTTPS whose certificate nobody trusts: made at
// start and signed by itself, for the browser's certificate error page.
// Browsers reach it directly (loopback needs no proxy).
class SelfSignedSite {
  public:
    // Listens on 127.0.0.1 (port 0: a free one); throws KelboError when the
    // certificate cannot be made or the port not bound.
    explicit SelfSignedSite(int port = 0);
    // Another site on another port showing the very certificate `same` shows.
    explicit SelfSignedSite(const SelfSignedSite& same);
    ~SelfSignedSite();
    SelfSignedSite& operator=(const SelfSignedSite&) = delete;

    int Port() const;
    // "https://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path = "/") const;

  private:
    void Start(int port);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelbo::sandbox
