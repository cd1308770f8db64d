// xgrab WINDOW-ID FILE.png: writes what an X window shows to a PNG file
// ("root" for the whole screen). The end-to-end tests use it to look at the
// real window of a program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Expects rgb to hold w * h * 3 bytes, rows from the top down with no padding between them.
// Returns false when the file cannot be opened or libpng reports an error.
bool write_png(const char* file, int w, int h, const std::vector<unsigned char>& rgb) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file, "wb"), std::fclose);
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where setjmp then returns non-zero. The
  // file is opened before this point, so its unique_ptr still closes it on the early return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out.get());
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * w * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xgrab WINDOW-ID FILE.png\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xgrab: cannot open the display\n");
    return 1;
  }
  // Base 0 lets strtoul take a window id in decimal or, with a 0x prefix, in hexadecimal.
  Window win = std::string_view(argv[1]) == "root" ? DefaultRootWindow(dpy)
                                                   : std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attr;
  if (!XGetWindowAttributes(dpy, win, &attr)) {
    std::fprintf(stderr, "xgrab: no window %s\n", argv[1]);
    return 1;
  }
  // X demands that the window be mapped and lie wholly on the screen for this read. The size comes
  // from the attributes just fetched, so the loops below stay inside the image.
  XImage* img = XGetImage(dpy, win, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "xgrab: cannot read window %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(attr.width) * attr.height * 3);
  for (int y = 0; y < attr.height; ++y)
    for (int x = 0; x < attr.width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned char* o = &rgb[(static_cast<size_t>(y) * attr.width + x) * 3];
      // The mask picks out a channel and the count of its trailing zeros moves it down to bit 0.
      // With red_mask 0xff0000, pixel 0x123456 gives 0x120000 >> 16 = 0x12. This needs non-zero
      // masks, eight bits wide for the full range 0 to 255.
      o[0] = (p & img->red_mask) >> __builtin_ctzl(img->red_mask);
      o[1] = (p & img->green_mask) >> __builtin_ctzl(img->green_mask);
      o[2] = (p & img->blue_mask) >> __builtin_ctzl(img->blue_mask);
    }
  // Frees the pixel data along with the image. Everything needed is in rgb by now, so the display
  // can be closed before the file is written.
  XDestroyImage(img);
  XCloseDisplay(dpy);
  if (!write_png(argv[2], attr.width, attr.height, rgb)) {
    std::fprintf(stderr, "xgrab: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
