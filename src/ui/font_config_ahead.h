#pragma once

#include <thread>

namespace adr {

// Reads fontconfig's configuration and font caches on a thread of its own while
// the application object is made: several milliseconds that the toolkit's
// first font would otherwise spend on the screen's thread. With a single
// processor nothing is started.
class FontConfigAhead {
  public:
    // Before the application object.
    FontConfigAhead();
    // Waits for the configuration, as wait() does.
    ~FontConfigAhead();
    FontConfigAhead(const FontConfigAhead&) = delete;
    FontConfigAhead& operator=(const FontConfigAhead&) = delete;

    // Once the application object exists and before its first font: the
    // toolkit then finds the configuration made instead of reading it again.
    void wait();

  private:
    std::thread thread_;
};

}  // namespace adr
