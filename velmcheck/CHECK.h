// velm-check: reads a menu directory (VELM.MNU and VELM.INI) through the
// shell's own page reader, headless, and reports by line what the shell would
// do that its author may not mean: commands that will not run or pair with
// the wrong entry, text off the screen, unknown colours and sizes, a missing
// help page. Optionally renders each page as the shell draws it.
#pragma once

namespace velm_check {

// Exit codes.
inline constexpr int kClean = 0;       // no errors (warnings allowed)
inline constexpr int kErrors = 1;      // at least one error
inline constexpr int kUnreadable = 2;  // bad usage, or the directory or menu file cannot be read

int main(int argc, char** argv);

}  // namespace velm_check
