// GRAFIC: the graphics toolkit of VELM and TARN (see grafic.h). One source for
// both forms; GRAFIC_FORM_VELM or GRAFIC_FORM_TARN picks the start-up.
#include "grafic/grafic.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"
#ifdef GRAFIC_FORM_TARN
#include "platform/graph/builtin.h"
#endif

namespace grafic {

// --- module state ---------------------------------------------------------------------
int16_t GraphDriver = graph::DETECT;
int16_t GraphMode = 0;
int16_t ErrorCode = 0;
int16_t MAXX = 639;
int16_t MAXY = 479;
#ifdef GRAFIC_FORM_VELM
char VELMDIR[kVelmDirSize] = "";
graph::viewporttype vp = {0, 0, 0, 0, 0};
#endif
int16_t Poly[8] = {0, 0, 0, 0, 0, 0, 0, 0};

void Reset_State() {
  GraphDriver = graph::DETECT;
  GraphMode = 0;
  ErrorCode = 0;
  MAXX = 639;
  MAXY = 479;
#ifdef GRAFIC_FORM_VELM
  VELMDIR[0] = '\0';
  vp = {0, 0, 0, 0, 0};
#endif
  std::fill(std::begin(Poly), std::end(Poly), int16_t(0));
}

namespace {

// The viewport record the border, bevel and save operations work from: VELM's
// form keeps it in the module's `vp`, TARN's form in a local record.
#ifdef GRAFIC_FORM_VELM
graph::viewporttype& read_viewport() {
  graph::getviewsettings(&vp);
  return vp;
}
#else
graph::viewporttype read_viewport() {
  graph::viewporttype v{};
  graph::getviewsettings(&v);
  return v;
}
#endif

// Starts the device with the module's driver and mode; ErrorCode gets its result.
void start_device(const char* path) {
  int driver = GraphDriver;
  int mode = GraphMode;
  graph::initgraph(&driver, &mode, path);
  GraphDriver = static_cast<int16_t>(driver);
  GraphMode = static_cast<int16_t>(mode);
  ErrorCode = static_cast<int16_t>(graph::graphresult());
}

// The rows of band k (0..3) of a screen save over viewport v; the first band
// runs from the top to `band`, each later one starts a row after the previous
// one and is band + 1 rows high, the last ends at the bottom.
void band_rows(const graph::viewporttype& v, int k, int& first, int& last) {
  const int band = (v.bottom + 1) / 4;
  first = v.top;
  last = band;
  for (int i = 1; i <= k; ++i) {
    first = last + 1;
    last = first + band;
  }
  if (k == kSaveBlocks - 1) last = v.bottom;
}

}  // namespace

// --- start-up ----------------------------------------------------------------------------
#ifdef GRAFIC_FORM_VELM
int16_t Initgrafics() {
  GraphDriver = graph::DETECT;
  start_device(VELMDIR);
  if (ErrorCode != graph::grOk) {
    dos::printf("\n Graphics error: %s\n", graph::grapherrormsg(ErrorCode).c_str());
    dos::exit(1);
  }
  MAXX = static_cast<int16_t>(graph::getmaxx());
  MAXY = static_cast<int16_t>(graph::getmaxy());
  return 0;
}
#else
int16_t Initgrafics() {
  GraphDriver = graph::DETECT;
  ErrorCode = static_cast<int16_t>(graph::registerbgidriver(graph::builtin_egavga()));
  if (ErrorCode < 0) return 1;
  return Register_Fonts();
}

int16_t Register_Fonts() {
  ErrorCode = static_cast<int16_t>(graph::registerbgifont(graph::builtin_small()));
  if (ErrorCode < 0) return 1;
  ErrorCode = static_cast<int16_t>(graph::registerbgifont(graph::builtin_triplex()));
  if (ErrorCode < 0) return 1;
  start_device("");
  if (ErrorCode != graph::grOk) return 1;
  MAXX = static_cast<int16_t>(graph::getmaxx());
  MAXY = static_cast<int16_t>(graph::getmaxy());
  return 0;
}

int16_t set_G_mode() {
  return Graf();
}
#endif

int16_t Graf() {
  graph::setgraphmode(graph::getgraphmode());
  return 0;
}

int16_t set_Txt_mode() {
  graph::restorecrtmode();
  return 0;
}

int16_t Restore() {
  graph::cleardevice();
  graph::closegraph();
  return 0;
}

// --- pages, colours, viewports -------------------------------------------------------
int16_t set_Apage(int16_t page) {
  graph::setactivepage(page);
  return 0;
}

int16_t set_Vpage(int16_t page) {
  graph::setvisualpage(page);
  return 0;
}

int16_t SetBkgColor(int16_t BkgndColor) {
  graph::setbkcolor(BkgndColor);
  return 0;
}

int16_t Set_Draw_Color(int16_t Color) {
  graph::setcolor(Color);
  return 0;
}

int16_t Set_ViewPort(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom, int16_t Clip) {
  graph::setviewport(Left, Top, Right, Bottom, Clip);
  if (graph::graphresult() != graph::grOk) {
    set_Txt_mode();
    dos::printf("\n Graphics -- Invalid ViewPort Values...");
    dos::exit(7);
  }
  return 0;
}

int16_t GetMax_X() {
  return static_cast<int16_t>(graph::getmaxx());
}
int16_t GetMax_Y() {
  return static_cast<int16_t>(graph::getmaxy());
}

int16_t Pixl(int16_t x, int16_t y, int16_t Color) {
  graph::putpixel(x, y, Color);
  return 0;
}

int16_t ClearIt() {
  graph::cleardevice();
  return 0;
}

int16_t Clear_Win() {
  graph::clearviewport();
  return 0;
}

int16_t OverWrite() {
  graph::setwritemode(graph::COPY_PUT);
  return 0;
}

int16_t Insert() {
  graph::setwritemode(graph::XOR_PUT);
  return 0;
}

// --- text -------------------------------------------------------------------------------------
int16_t TextStyle132(int16_t font, int16_t direction, int16_t /*charsize*/, int16_t user1,
                     int16_t user2, int16_t user3, int16_t user4) {
  graph::graphresult();  // an older error must not count here
  graph::settextstyle(font, direction, graph::USER_CHAR_SIZE);
  graph::setusercharsize(user1, user2, user3, user4);
  const int code = graph::graphresult();
  if (code != graph::grOk) {
    Restore();
    set_Txt_mode();
    dos::printf(" TextStyle132 Error: %s\n", graph::grapherrormsg(code).c_str());
    dos::exit(1);
  }
  return 0;
}

int16_t Do_A_Line(int16_t x, int16_t y, int16_t TxtColor, int16_t Just, const char* Line) {
  graph::setcolor(TxtColor);
  if (Just == 1)
    Center_Text();
  else
    Left_Text();
  // The line is text, not a format: a '%' in it is drawn as it stands.
  gprintf(&x, &y, "%s", Line != nullptr ? Line : "");
  return y;
}

int16_t Left_Text() {
  graph::settextjustify(graph::LEFT_TEXT, graph::TOP_TEXT);
  return 0;
}

int16_t Center_Text() {
  graph::settextjustify(graph::CENTER_TEXT, graph::TOP_TEXT);
  return 0;
}

int16_t gprintf(int16_t* xloc, int16_t* yloc, const char* fmt, ...) {
  char buffer[kTextBufSize];
  va_list ap;
  va_start(ap, fmt);
  const int formatted = std::vsnprintf(buffer, sizeof buffer, fmt, ap);
  va_end(ap);
  if (formatted < 0) buffer[0] = '\0';  // a format the library refuses draws nothing
  // Text longer than the buffer has been cut at 254 characters.
  const std::size_t length = std::strlen(buffer);
  graph::outtextxy(*xloc, *yloc, std::string_view(buffer, length));
  *yloc = static_cast<int16_t>(*yloc + graph::textheight("H") + 2);
  return static_cast<int16_t>(length);
}

int16_t Get_Height(const char* Msg) {
  return static_cast<int16_t>(graph::textheight(Msg != nullptr ? Msg : "") + 2);
}

int16_t Get_Width(const char* Msg) {
  return static_cast<int16_t>(graph::textwidth(Msg != nullptr ? Msg : ""));
}

// --- windows, borders, shapes -----------------------------------------------------------
int16_t Window(int16_t Style, int16_t Color) {
  const int16_t corners[8] = {0, 0, 0, MAXY, MAXX, MAXY, MAXX, 0};
  std::memcpy(Poly, corners, sizeof Poly);
  return Make_Window(Style, Color, Poly);
}

int16_t Make_Window(int16_t Style, int16_t Color, const int16_t* poly) {
  int points[8];
  for (int i = 0; i < 8; ++i) points[i] = poly[i];
  graph::setfillstyle(Style, Color);
  graph::fillpoly(4, points);
  return 0;
}

int16_t Set_WinColor(int16_t Style, int16_t Color) {
  graph::setfillstyle(Style, Color);
  return 0;
}

int16_t Make_Ellipse(int16_t Style, int16_t Color, int16_t x, int16_t y, int16_t s1, int16_t s2) {
  graph::setcolor(Color);
  graph::setfillstyle(Style, Color);
  graph::sector(x, y, 0, 360, s1, s2);
  return 0;
}

int16_t DrawBorder(int16_t Color, int16_t Style, int16_t Width) {
  graph::setcolor(Color);
  graph::setlinestyle(Style, 0, Width);
  const auto& v = read_viewport();
  const int w = v.right - v.left;
  const int h = v.bottom - v.top;
  graph::rectangle(0, 0, w, h);
  graph::rectangle(5, 5, w - 5, h - 5);
  return 0;
}

int16_t Do_Bdr(int16_t Color, int16_t Style, int16_t Width) {
  graph::setcolor(Color);
  graph::setlinestyle(Style, 0, Width);
  const auto& v = read_viewport();
  graph::rectangle(1, 1, v.right - v.left - 1, v.bottom - v.top - 1);
  return 0;
}

#ifdef GRAFIC_FORM_VELM
int16_t Do_3D(int16_t Width) {
  graph::setlinestyle(graph::SOLID_LINE, 0, Width);
  const auto& v = read_viewport();
  const int w = v.right - v.left;
  const int h = v.bottom - v.top;
  // Inner edge: light at the bottom and right ...
  graph::setcolor(7);
  graph::line(Width + 1, h - 3, w - 3, h - 3);
  graph::line(w - 3, h - 3, w - 3, Width);
  // ... dark at the top and left.
  graph::setlinestyle(graph::SOLID_LINE, 0, 2);
  graph::setcolor(0);
  graph::line(Width + 1, h - 4, Width + 1, 2);
  graph::line(Width + 1, Width + 1, w - 3, Width + 1);
  // Outer edge: light at the top and left, dark at the bottom and right.
  graph::setcolor(7);
  graph::line(0, h - 1, 0, 0);
  graph::line(0, 0, w - 1, 0);
  graph::setcolor(0);
  graph::setlinestyle(graph::SOLID_LINE, 0, 2);
  graph::line(0, h, w, h);
  graph::line(w, h, w, 0);
  return 0;
}

int16_t Hi_Lite(int16_t L, int16_t T, int16_t R, int16_t B, int16_t Color) {
  graph::setcolor(Color);
  graph::rectangle(L, T, R, B);
  return 0;
}
#endif

int16_t draw_arrow(int16_t x, int16_t y) {
  graph::moveto(x, y);
  graph::linerel(40, 0);
  graph::linerel(-20, -10);
  graph::linerel(0, 20);
  graph::linerel(20, -10);
  return 0;
}

int16_t draw_star(int16_t x, int16_t y, int16_t size) {
  const int s = size;
  graph::moveto(x, y);
  graph::linerel(0, 3 * s);
  graph::linerel(2 * s, -2 * s);
  graph::linerel(-3 * s, 0);
  graph::linerel(3 * s, 2 * s);
  graph::linerel(-2 * s, -3 * s);
  return 0;
}

// --- screen save -------------------------------------------------------------------------
int16_t save_screen(ScreenBuf& buf) {
  const auto& v = read_viewport();
  // One block size for all four bands: the largest band's, so that no band
  // can outgrow its block whatever the viewport.
  unsigned size = 0;
  for (int k = 0; k < kSaveBlocks; ++k) {
    int first = 0;
    int last = 0;
    band_rows(v, k, first, last);
    if (last >= first) size = std::max(size, graph::imagesize(v.left, first, v.right, last));
  }
  // Reserve every block before copying, so that a failure leaves no partial save.
  for (auto& block : buf) {
    block.reset(new (std::nothrow) uint8_t[size]);
    if (!block) {
      for (auto& b : buf) b.reset();
      graph::closegraph();
      dos::printf("\n not enough memory to save screen.\n");
      dos::exit(1);
    }
  }
  for (int k = 0; k < kSaveBlocks; ++k) {
    int first = 0;
    int last = 0;
    band_rows(v, k, first, last);
    if (last >= first)
      graph::getimage(v.left, first, v.right, last, buf[k].get());
    else
      buf[k].reset();  // an empty band saves nothing
  }
  return 0;
}

int16_t restore_screen(ScreenBuf& buf) {
  const auto& v = read_viewport();
  for (int k = 0; k < kSaveBlocks; ++k) {
    if (!buf[k]) continue;  // nothing was saved into this block
    int first = 0;
    int last = 0;
    band_rows(v, k, first, last);
    graph::putimage(v.left, first, buf[k].get(), graph::COPY_PUT);
    buf[k].reset();
  }
  return 0;
}

}  // namespace grafic
