// SETFONT: selects the page-text font.
#pragma once

#include <cstdint>

namespace velm {

// The small font at the page-text size UM1..UM4.
int16_t Set_UserFont();

}  // namespace velm
