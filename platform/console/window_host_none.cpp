// The build without a window host: no display can be opened. Weak, so that a
// window host linked into the same program takes precedence.
#include "platform/console/host.h"

namespace console::detail {

__attribute__((weak)) bool start_window_host() {
  return false;
}
__attribute__((weak)) void stop_window_host() {}

}  // namespace console::detail
