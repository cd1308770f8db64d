// A test-side model of a sixel terminal: takes the bytes a program writes,
// answers nothing by itself, and keeps what a user would see of them: the
// alternate screen switch, the cursor's visibility and position, and every
// sixel image painted onto a canvas of colour numbers at the cursor. Written
// from the DEC sixel format, apart from the library the programs encode with,
// so that it checks their output rather than repeating it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace sixel_test {

class Screen {
 public:
  // A text area of `width` x `height` pixels in cells of `cell_w` x `cell_h`.
  Screen(int width, int height, int cell_w, int cell_h)
      : width_(width),
        height_(height),
        cell_w_(cell_w),
        cell_h_(cell_h),
        canvas_(static_cast<size_t>(width) * height, kUnpainted) {}

  static constexpr uint8_t kUnpainted = 0xFF;

  bool alternate() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  int images() const { return images_; }
  // Registers defined with a colour that is none of the 16 (the image lost
  // one), or one a rounding step off.
  int foreign_colours() const { return foreign_; }
  int inexact_colours() const { return inexact_; }
  uint8_t at(int x, int y) const { return canvas_[static_cast<size_t>(y) * width_ + x]; }
  // The canvas read at screen scale `scale`: pixel (x, y) of a 640x480 page.
  std::vector<uint8_t> page(int scale) const {
    std::vector<uint8_t> out(console::kPageBytes, kUnpainted);
    for (int y = 0; y < console::kHeight && y * scale < height_; ++y)
      for (int x = 0; x < console::kWidth && x * scale < width_; ++x)
        out[static_cast<size_t>(y) * console::kWidth + x] = at(x * scale, y * scale);
    return out;
  }

  void feed(std::string_view bytes) {
    for (char c : bytes) step(static_cast<unsigned char>(c));
  }

 private:
  enum class State { Ground, Esc, Csi, Dcs, DcsEsc, Sixel, SixelEsc };

  void step(unsigned char c) {
    switch (state_) {
      case State::Ground:
        if (c == 0x1B) state_ = State::Esc;
        break;
      case State::Esc:
        if (c == '[') {
          state_ = State::Csi;
          csi_.clear();
        } else if (c == 'P') {
          state_ = State::Dcs;
          csi_.clear();
        } else {
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7E) {
          csi(static_cast<char>(c));
          state_ = State::Ground;
        } else {
          csi_ += static_cast<char>(c);
        }
        break;
      case State::Dcs:  // parameters up to the final character
        if (c == 'q') {
          start_image();
          state_ = State::Sixel;
        } else if (c == 0x1B) {
          state_ = State::DcsEsc;
        } else {
          csi_ += static_cast<char>(c);
        }
        break;
      case State::DcsEsc:
        state_ = c == '\\' ? State::Ground : State::Dcs;
        break;
      case State::Sixel:
        if (c == 0x1B) {
          state_ = State::SixelEsc;
        } else {
          sixel(c);
        }
        break;
      case State::SixelEsc:
        flush_number();
        state_ = c == '\\' ? State::Ground : State::Sixel;
        break;
    }
  }

  std::vector<int> numbers(std::string_view s) const {
    std::vector<int> v(1, 0);
    for (char c : s) {
      if (c == ';')
        v.push_back(0);
      else if (c >= '0' && c <= '9')
        v.back() = v.back() * 10 + (c - '0');
    }
    return v;
  }

  void csi(char final) {
    if (csi_ == "?1049" && (final == 'h' || final == 'l')) alternate_ = final == 'h';
    if (csi_ == "?25" && (final == 'h' || final == 'l')) cursor_visible_ = final == 'h';
    if (final == 'H') {
      auto v = numbers(csi_);
      row_ = std::max(1, v[0]) - 1;
      col_ = v.size() > 1 ? std::max(1, v[1]) - 1 : 0;
    }
    // Erasing the screen erases the images on it (as the terminals do).
    if (final == 'J' && csi_ == "2") std::fill(canvas_.begin(), canvas_.end(), kUnpainted);
    // Switching screens shows the other screen: nothing of this image.
    if (csi_ == "?1049") std::fill(canvas_.begin(), canvas_.end(), kUnpainted);
  }

  void start_image() {
    // Pixels no sixel paints are left as they were, in either background
    // mode: every encoder here paints each pixel of the bands it sends.
    ++images_;
    x0_ = col_ * cell_w_;
    y0_ = row_ * cell_h_;
    x_ = 0;
    y_ = 0;
    colour_ = 0;
    command_ = 0;
    args_.clear();
    has_number_ = false;
    repeat_ = 1;
  }

  // Ends the number and command being read (colour, raster attributes).
  void flush_number() {
    if (has_number_) args_.push_back(number_);
    has_number_ = false;
    number_ = 0;
    if (command_ == '#') {
      if (args_.size() >= 5 && args_[1] == 2) define(args_[0], args_[2], args_[3], args_[4]);
      if (!args_.empty()) colour_ = args_[0];
    }
    if (command_ != '!') command_ = 0;
    if (command_ == 0) args_.clear();
  }

  void define(int reg, int r, int g, int b) {
    // The nearest of the 16 colours at the percent precision of the format;
    // an encoder may round a step the other way.
    int best = 0, best_d = 1000;
    for (int i = 0; i < 16; ++i) {
      const uint32_t p = console::kPalette[i];
      const int d = std::max({std::abs(pct(p >> 16) - r), std::abs(pct(p >> 8 & 0xFF) - g),
                              std::abs(pct(p & 0xFF) - b)});
      if (d < best_d) {
        best = i;
        best_d = d;
      }
    }
    if (best_d > 1) ++foreign_;
    if (best_d == 1) ++inexact_;
    if (reg >= 0 && reg < 256) registers_[reg] = static_cast<uint8_t>(best);
  }

  static int pct(uint32_t v) { return static_cast<int>((v * 100 + 127) / 255); }

  void sixel(unsigned char c) {
    if (c >= '0' && c <= '9') {
      number_ = number_ * 10 + (c - '0');
      has_number_ = true;
      return;
    }
    if (c == ';') {
      args_.push_back(number_);
      number_ = 0;
      has_number_ = false;
      return;
    }
    if (command_ == '!') {
      repeat_ = has_number_ ? std::max(1, number_) : 1;
      has_number_ = false;
      number_ = 0;
      command_ = 0;
      args_.clear();
    } else {
      flush_number();
    }
    if (c == '#' || c == '"' || c == '!') {
      command_ = c;
      return;
    }
    if (c == '$') {
      x_ = 0;
    } else if (c == '-') {
      x_ = 0;
      y_ += 6;
    } else if (c >= 0x3F && c <= 0x7E) {
      const int bits = c - 0x3F;
      for (int n = 0; n < repeat_; ++n, ++x_)
        for (int b = 0; b < 6; ++b)
          if (bits & (1 << b)) paint(x0_ + x_, y0_ + y_ + b, registers_[colour_ & 255]);
    }
    repeat_ = 1;
  }

  void paint(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    canvas_[static_cast<size_t>(y) * width_ + x] = colour;
  }

  int width_, height_, cell_w_, cell_h_;
  std::vector<uint8_t> canvas_;
  State state_ = State::Ground;
  std::string csi_;
  bool alternate_ = false, cursor_visible_ = true;
  int row_ = 0, col_ = 0, images_ = 0, foreign_ = 0, inexact_ = 0;
  // The image being read.
  int x0_ = 0, y0_ = 0, x_ = 0, y_ = 0, colour_ = 0, repeat_ = 1;
  int command_ = 0, number_ = 0;
  bool has_number_ = false;
  std::vector<int> args_;
  uint8_t registers_[256] = {};
};

}  // namespace sixel_test
