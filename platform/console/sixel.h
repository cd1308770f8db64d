// The graphics screen as DEC sixel images, and what a terminal answers about
// itself: pure functions over bytes, used by the terminal display host
// (sixel_host.cpp). Internal to platform/console.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console::detail {

inline constexpr int kSixelBand = 6;  // pixel rows one line of sixels paints

// What a terminal said to the primary device attributes request (ESC [ c)
// and the text area size request (ESC [ 14 t).
struct TerminalReply {
  bool answered = false;  // a device attributes reply came
  bool sixel = false;     // ... and it names sixel graphics (attribute 4)
  int width_px = 0;       // the text area in pixels, 0 when not told
  int height_px = 0;
};

// Reads the replies out of what the terminal sent; bytes that belong to no
// reply (keys typed meanwhile) are passed over.
TerminalReply parse_terminal_replies(std::string_view bytes);

// How the screen is placed in a terminal whose text area is `width_px` by
// `height_px` with `rows` text rows (any of them 0: not known).
struct SixelLayout {
  int scale = 1;  // each screen pixel is scale x scale terminal pixels
  int rows = 0;   // terminal pixel rows of the image shown (the rest clipped)
  int bands() const { return (rows + kSixelBand - 1) / kSixelBand; }
};
// The largest whole scale at which the image fits with one text row to
// spare below it (so the terminal never scrolls), else 1:1, clipped to the
// text area when that is smaller still.
SixelLayout sixel_layout(int width_px, int height_px, int rows);

// Flags in `changed` (resized to the layout's bands) the bands in which the
// page `now` differs from `before` (every band when `before` is empty); true
// when any does.
bool changed_bands(std::span<const uint8_t> before, std::span<const uint8_t> now,
                   const SixelLayout& layout, std::vector<uint8_t>& changed);

// Encodes the bands flagged in `changed` (one flag per band of the layout)
// of a 640x480 page of colour numbers as one sixel image to be shown at the
// top left: the colour registers are the 16 palette colours, the bands not
// flagged are left transparent (they cost one byte each). Empty when no band
// is flagged. Keeps libsixel's encoder between calls.
// True when libsixel could be loaded (the first call loads it); else a
// message has said why, and no encoder encodes anything.
bool sixel_available();

class SixelEncoder {
 public:
  SixelEncoder();
  ~SixelEncoder();
  SixelEncoder(const SixelEncoder&) = delete;
  SixelEncoder& operator=(const SixelEncoder&) = delete;
  std::string encode(std::span<const uint8_t> page, const SixelLayout& layout,
                     std::span<const uint8_t> changed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace console::detail
