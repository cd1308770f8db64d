// GWAIT: the key wait of the main loop. Turns a key into one of the shell's
// key codes, runs the idle check while waiting and shows the about box.
#pragma once

#include <cstdint>

namespace velm {

extern const char huh[56];  // the invalid-key message

// Waits for a supported key and returns its code: -1 Esc, 28 Enter, 72 Up or
// Left, 80 Down or Right, 73 PgUp, 81 PgDn, 71 Home, 79 End, 59..62 F1..F4.
int16_t Wait4_User();

// Waits for a key and takes all of it: both bytes of a cursor or function
// key, so that its scan code does not reach the next key wait as a key.
void Take_Key();

}  // namespace velm
