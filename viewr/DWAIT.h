// DWAIT: the viewer's key wait.
#pragma once

namespace viewr {

// Waits for a key and returns its code: 27 Esc, 28 Enter, 72 Up (or Left),
// 80 Down (or Right), 71 Home, 73 PgUp, 79 End, 81 PgDn, 59..62 F1..F4. Any
// other key is ignored and the wait goes on.
int Wait4_User();

}  // namespace viewr
