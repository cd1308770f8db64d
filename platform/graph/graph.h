// The graphics device: 640x480 in 16 colours on two pages of the shared
// console, with the operations of the classic PC graphics interface (start-up,
// settings, viewports, lines, fills, arcs, bitmap and stroked text, images).
//
// Coordinates are pixels relative to the current viewport; colours are the
// numbers 0..15 of the standard palette. Errors are recorded for graphresult.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace graph {

// --- constants ----------------------------------------------------------------
inline constexpr int DETECT = 0;
inline constexpr int VGA = 9;
inline constexpr int VGAHI = 2;

enum GraphErrors : int {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grNoScanMem = -6,
  grNoFloodMem = -7,
  grFontNotFound = -8,
  grNoFontMem = -9,
  grInvalidMode = -10,
  grError = -11,
  grIOerror = -12,
  grInvalidFont = -13,
  grInvalidFontNum = -14,
  grInvalidVersion = -18,
};

enum LineStyles : int {
  SOLID_LINE = 0,
  DOTTED_LINE = 1,
  CENTER_LINE = 2,
  DASHED_LINE = 3,
  USERBIT_LINE = 4
};
enum LineWidths : int { NORM_WIDTH = 1, THICK_WIDTH = 3 };
enum FillPatterns : int {
  EMPTY_FILL = 0,
  SOLID_FILL,
  LINE_FILL,
  LTSLASH_FILL,
  SLASH_FILL,
  BKSLASH_FILL,
  LTBKSLASH_FILL,
  HATCH_FILL,
  XHATCH_FILL,
  INTERLEAVE_FILL,
  WIDE_DOT_FILL,
  CLOSE_DOT_FILL,
  USER_FILL
};
enum WriteModes : int { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum Fonts : int { DEFAULT_FONT = 0, TRIPLEX_FONT = 1, SMALL_FONT = 2 };
enum Directions : int { HORIZ_DIR = 0, VERT_DIR = 1 };
inline constexpr int USER_CHAR_SIZE = 0;
enum HorizJust : int { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum VertJust : int { BOTTOM_TEXT = 0, /* CENTER_TEXT = 1 */ TOP_TEXT = 2 };

struct viewporttype {
  int left, top, right, bottom;
  int clip;
};

// --- start-up ----------------------------------------------------------------------
// Registers a driver held in the program (the bytes of an EGAVGA.BGI file).
// Returns the driver number, or a negative error code.
int registerbgidriver(std::span<const uint8_t> driver);
// Registers a stroked font held in the program (the bytes of a .CHR file).
// Returns the font number, or a negative error code.
int registerbgifont(std::span<const uint8_t> font);
// Starts graphics. driver DETECT finds the display; `path` is the directory of
// the driver and font files (empty: registered data only).
void initgraph(int* graphdriver, int* graphmode, const char* path);
int graphresult();
std::string grapherrormsg(int errorcode);
void restorecrtmode();
void setgraphmode(int mode);
int getgraphmode();
void closegraph();
void cleardevice();
int getmaxx();
int getmaxy();
int getmaxcolor();

// --- settings --------------------------------------------------------------------
void setcolor(int color);
int getcolor();
void setbkcolor(int color);
int getbkcolor();
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void setfillstyle(int pattern, int color);
void setwritemode(int mode);
void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(viewporttype* viewport);
void clearviewport();
void setactivepage(int page);
void setvisualpage(int page);

// --- drawing ---------------------------------------------------------------------
void putpixel(int x, int y, int color);
unsigned getpixel(int x, int y);
void moveto(int x, int y);
void moverel(int dx, int dy);
int getx();
int gety();
void lineto(int x, int y);
void linerel(int dx, int dy);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
// `points` holds numpoints (x, y) pairs.
void fillpoly(int numpoints, const int* points);
void drawpoly(int numpoints, const int* points);
void circle(int x, int y, int radius);
void arc(int x, int y, int stangle, int endangle, int radius);
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void sector(int x, int y, int stangle, int endangle, int xradius, int yradius);
void pieslice(int x, int y, int stangle, int endangle, int radius);
void fillellipse(int x, int y, int xradius, int yradius);

// --- text --------------------------------------------------------------------------
void settextstyle(int font, int direction, int charsize);
void setusercharsize(int multx, int divx, int multy, int divy);
void settextjustify(int horiz, int vert);
void outtextxy(int x, int y, std::string_view text);
void outtext(std::string_view text);
int textheight(std::string_view text);
int textwidth(std::string_view text);
// How the bytes of a text are read. CP437_TEXT (the default, set again by
// initgraph and setgraphmode): a character a byte, the bitmap font's glyphs
// in code page 437 and the stroked fonts' for ASCII. UTF8_TEXT: a character
// a UTF-8 sequence; the bitmap font draws each character code page 437 has
// with its glyph, the stroked fonts draw the Latin letters with diacritics of
// Latin-1 and Latin Extended-A as their base letter with the accent made of
// the font's own strokes (at the base letter's advance), and a character
// neither can draw is a replacement mark (the bitmap font's small square, a
// box in the stroked fonts). A combining mark joins the letter before it.
enum TextEncodings : int { CP437_TEXT = 0, UTF8_TEXT = 1 };
void settextencoding(int encoding);
int gettextencoding();

// --- images ---------------------------------------------------------------------------
unsigned imagesize(int left, int top, int right, int bottom);
// `bitmap` must hold imagesize() bytes.
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

}  // namespace graph
