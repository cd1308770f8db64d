// VIEWR: the text viewer. Shows one text file in a full-screen framed window,
// one line of scrolling per key, with a status row and a logo panel.
#pragma once

namespace viewr {

// Start-up, the first screen and the key loop; ends the program.
int main(int argc, char** argv);
// Fills the 22 text rows from the start of the file.
int Do_22();
// The key loop; leaves only through Esc (exit code 0).
int Keys();
// Moves the top and bottom positions one line: 1 Down, 0 Up.
int Update_Top(int func);
int Sav_Top();
int Restor_Top();
int Sav_Botom();
int Restor_Botom();
// Blanks the control characters of the row buffer unless they are to be seen.
int clr_trash();
// Closes the window, ends the window kit and frees the buffers.
int Exitto();
// Shows the logo panel until a key is pressed.
int Do_Logo();

}  // namespace viewr
