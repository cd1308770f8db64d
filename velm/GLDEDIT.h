// GLDEDIT: edits the menu file with a text editor and rebuilds the menu.
#pragma once

#include <cstdint>

namespace velm {

// Leaves graphics, runs the editor on the menu file, indexes it again and
// shows its first page.
int16_t Type_Text();

}  // namespace velm
