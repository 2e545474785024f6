#include "ui/font_config_ahead.h"

#include <fontconfig/fontconfig.h>

#include "base/processors.h"

namespace adr {

FontConfigAhead::FontConfigAhead() {
    // The toolkit's FcInit finds the configuration made by this one.
    if (usableProcessors() > 1) thread_ = std::thread([] { FcInit(); });
}

FontConfigAhead::~FontConfigAhead() { wait(); }

void FontConfigAhead::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace adr
