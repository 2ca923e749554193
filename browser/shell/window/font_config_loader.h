#pragma once

#include <thread>

namespace kelbo::shell {

// Loads the system's font configuration on a thread of its own while the
// program does its first other work: reading it is half of what the
// window's first text costs, and the second core is idle that early.
// Wait() before the first text; it is also waited for out of scope.
class FontConfigLoader {
  public:
    FontConfigLoader();
    ~FontConfigLoader();
    FontConfigLoader(const FontConfigLoader&) = delete;
    FontConfigLoader& operator=(const FontConfigLoader&) = delete;

    // Two loads at once would each do the whole work, so the first text waits.
    void Wait();

  private:
    std::thread thread_;
};

}  // namespace kelbo::shell
