// MOXIL, the screen saver: starts VGA graphics with the driver held in the
// program and draws random figures cycle after cycle until a key is waiting.
// The key is left unread for the program that started MOXIL.
//
// Every value below is one copy shared by the driver and the figures, 16-bit
// signed like the integers of the machine the saver was written for.
#pragma once

#include <cstdint>

namespace moxil {

// --- shared state -------------------------------------------------------------
extern int gdriver;    // graphics driver; 0 asks the device to detect the adapter
extern int gmode;      // graphics mode chosen by the device
extern int errorcode;  // graphresult after start-up

extern int16_t maxx, maxy;  // largest x and y of the screen, set by SetUp

inline constexpr int kPolyPoints = 4;
extern int16_t Poly[2 * kPolyPoints];  // x0, y0 .. x3, y3: the shapes polygon

extern int16_t a;        // the driver's loop count
extern int16_t b, c, d;  // the random triple of the cycle
extern int16_t i;        // colour index of the shapes and circles figures

extern int16_t midx, midy;  // centre of the current arc or cone circle
// Arc angles (degrees) and radius; they keep their values from call to call.
extern int16_t stangle1, endangle1, stangle2, endangle2;
extern int16_t radius;

extern int16_t t, u, v;  // star field loop count and coordinates

// --- driver -------------------------------------------------------------------
// The program: mode word and clear word from the command line; exit code 0
// after a key, 1 when graphics cannot start.
int main(int argc, char** argv);

// Sets maxx, maxy and the polygon from three values and the random sequence.
int SetUp(int16_t x, int16_t y, int16_t a);
// A random drawing colour other than black.
int Do_Color();
// Clears the whole screen.
int ClearIt();
// Ends graphics, back to the display mode found at start.
int Quit();

// True when a clear word asks the figure to clear the screen at its end.
bool clear_asked(const char* word);

// --- figures --------------------------------------------------------------------
// A field of 1000 white star marks (no key test).
int Stars();
// 150 filled random polygons, then 200 filled ellipses.
int Do_Poly(const char* clear);
// Three ring sequences about the screen centre.
int Do_Circles(const char* Clear);
// The same light grey ellipse every half second, until a key.
int Do_Patn(const char* Clear);
// Four passes of two travelling arcs.
int Arcs(const char* Clear);
// Four passes of one travelling arc over a star field.
int Singl_Arcs(const char* Clear);
// Eight cones of shrinking circles.
int Test_Arcs(const char* Clear);

}  // namespace moxil
