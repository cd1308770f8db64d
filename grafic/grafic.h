// GRAFIC: the graphics toolkit shared by VELM and TARN. Small named steps over
// the graphics device with fixed reactions to failure: start-up, colours and
// viewports, styled text lines, filled windows, borders, bevels, highlight
// frames, star glyphs and screen save and restore.
//
// The toolkit is built in two forms, one per program, chosen by a compile
// definition that the library passes on to its users:
//   GRAFIC_FORM_VELM  reads the driver and fonts from the directory VELMDIR;
//                     has the bevelled frame Do_3D and the frame Hi_Lite.
//   GRAFIC_FORM_TARN  registers the driver and fonts held in the program.
// Each program has its own copy of the module state below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "grafic/fontsz.h"
#include "platform/graph/graph.h"

#if defined(GRAFIC_FORM_VELM) == defined(GRAFIC_FORM_TARN)
#error \
    "grafic: define exactly one of GRAFIC_FORM_VELM and GRAFIC_FORM_TARN (link grafic_velm or grafic_tarn)"
#endif

namespace grafic {

// --- module state ---------------------------------------------------------------------
inline constexpr int kVelmDirSize = 81;   // 80 characters and the terminator
inline constexpr int kTextBufSize = 255;  // gprintf's formatting buffer, terminator included
inline constexpr int kSaveBlocks = 4;     // horizontal bands of a screen save

extern int16_t
    GraphDriver;  // device driver number: 0 (detect) before start-up, the detected one after
extern int16_t GraphMode;   // the mode start-up chose
extern int16_t ErrorCode;   // result of the last registration or start-up step
extern int16_t MAXX, MAXY;  // largest screen x and y (639, 479), set by start-up
#ifdef GRAFIC_FORM_VELM
extern char VELMDIR[kVelmDirSize];  // directory of the driver and font files
extern graph::viewporttype vp;      // the viewport, refilled by borders, bevel and screen save
#endif
extern int16_t Poly[8];  // Window's four corners (x, y), refilled on each call

// A screen save: four reserved blocks, one per horizontal band, owned by the
// caller from save_screen to restore_screen.
using ScreenBuf = std::array<std::unique_ptr<uint8_t[]>, kSaveBlocks>;

// Puts the module's state back as a program finds it at its start: for a
// process that runs program after program in itself.
void Reset_State();

// --- start-up, modes, colours, viewports ------------------------------------------------
// Starts graphics. VELM form: driver and fonts from VELMDIR; on failure prints
// the device's error and ends the program with exit code 1; returns 0. TARN
// form: registers the built-in driver and fonts; 0, or 1 on failure (prints nothing).
int16_t Initgrafics();
#ifdef GRAFIC_FORM_TARN
// Registers the built-in small and triplex fonts and starts graphics: 0 or 1.
int16_t Register_Fonts();
// Re-enters the graphics mode in use (the same as Graf).
int16_t set_G_mode();
#endif
// Re-enters the graphics mode in use: screen cleared, every setting at its default.
int16_t Graf();
// Back to the text mode found before graphics; Graf returns to graphics.
int16_t set_Txt_mode();
// Clears the screen and ends graphics.
int16_t Restore();
int16_t set_Apage(int16_t page);
int16_t set_Vpage(int16_t page);
int16_t SetBkgColor(int16_t BkgndColor);
int16_t Set_Draw_Color(int16_t Color);
// Sets the viewport in screen coordinates. A viewport the device refuses
// returns to text mode, prints "\n Graphics -- Invalid ViewPort Values..." and
// ends the program with exit code 7.
int16_t Set_ViewPort(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom, int16_t Clip);
int16_t GetMax_X();
int16_t GetMax_Y();
int16_t Pixl(int16_t x, int16_t y, int16_t Color);
// Whole screen to the background colour.
int16_t ClearIt();
// The viewport to the background colour, current position to its corner.
int16_t Clear_Win();
// Write mode copy: lines replace what is under them.
int16_t OverWrite();
// Write mode exclusive-or.
int16_t Insert();

// --- text -------------------------------------------------------------------------------------
// Selects `font` (0 bitmap, 1 triplex, 2 small) scaled by user1/user2 across
// and user3/user4 down; charsize is not used. A failure leaves graphics, prints
// " TextStyle132 Error: %s\n" and ends the program with exit code 1.
int16_t TextStyle132(int16_t font, int16_t direction, int16_t charsize, int16_t user1,
                     int16_t user2, int16_t user3, int16_t user4);
// Writes Line (plain text) in TxtColor at (x, y), centred on x when Just is 1,
// else from x; returns the y of the next line.
int16_t Do_A_Line(int16_t x, int16_t y, int16_t TxtColor, int16_t Just, const char* Line);
// Justification: x is the left edge, y the top.
int16_t Left_Text();
// Justification: x is the horizontal centre, y the top.
int16_t Center_Text();
// Formats into the 255-byte buffer (longer text is cut), draws it at (*xloc,
// *yloc), moves *yloc down one line; returns the number of characters drawn.
int16_t gprintf(int16_t* xloc, int16_t* yloc, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// textheight(Msg) + 2.
int16_t Get_Height(const char* Msg);
// textwidth(Msg).
int16_t Get_Width(const char* Msg);

// --- windows, borders, shapes -----------------------------------------------------------
// Fills the current viewport (the screen polygon from its corner), outlined in
// the drawing colour along the edges that the viewport reaches.
int16_t Window(int16_t Style, int16_t Color);
// Fills the four-corner polygon `poly` in pattern Style and colour Color.
int16_t Make_Window(int16_t Style, int16_t Color, const int16_t* poly);
int16_t Set_WinColor(int16_t Style, int16_t Color);
// A filled ellipse with radii s1 across and s2 down.
int16_t Make_Ellipse(int16_t Style, int16_t Color, int16_t x, int16_t y, int16_t s1, int16_t s2);
// Double frame: the viewport's edge and 5 pixels inside it.
int16_t DrawBorder(int16_t Color, int16_t Style, int16_t Width);
// Single frame one pixel inside the viewport's edge.
int16_t Do_Bdr(int16_t Color, int16_t Style, int16_t Width);
#ifdef GRAFIC_FORM_VELM
// Bevelled frame: light outer top and left, dark bottom and right, inverted
// inside. Leaves the drawing colour at 0.
int16_t Do_3D(int16_t Width);
// Rectangle (L, T)-(R, B) in Color.
int16_t Hi_Lite(int16_t L, int16_t T, int16_t R, int16_t B, int16_t Color);
#endif
// Right-pointing arrow, 40 pixels long, from (x, y).
int16_t draw_arrow(int16_t x, int16_t y);
// Five-stroke star from (x, y), in the caller's colour.
int16_t draw_star(int16_t x, int16_t y, int16_t size);

// --- screen save -------------------------------------------------------------------------
// Copies the screen (the whole-screen viewport) into four blocks reserved in
// buf. Lack of memory ends graphics, prints "\n not enough memory to save
// screen.\n" and ends the program with exit code 1.
int16_t save_screen(ScreenBuf& buf);
// Puts the blocks of buf back and releases them.
int16_t restore_screen(ScreenBuf& buf);

}  // namespace grafic
