// libpng, loaded when the first snapshot is written or a PNG read (see
// loader.h). Included by snapshot.cpp after <png.h>.
#pragma once

#include <png.h>

#include "platform/console/loader.h"

// clang-format off
#define PC_PNG_CALLS(F) \
  F(png_create_info_struct) \
  F(png_create_write_struct) \
  F(png_destroy_write_struct) \
  F(png_image_begin_read_from_file) \
  F(png_image_finish_read) \
  F(png_image_free) \
  F(png_init_io) \
  F(png_set_IHDR) \
  F(png_set_PLTE) \
  F(png_set_compression_buffer_size) \
  F(png_set_compression_level) \
  F(png_set_filter) \
  F(png_set_longjmp_fn) \
  F(png_write_end) \
  F(png_write_info) \
  F(png_write_row)
// clang-format on

// True when libpng could be loaded (else a message says why).
PC_LAZY_TABLE(png_calls, load_png, PC_PNG_CALLS)

#ifndef PC_LAZY_LOADER
// clang-format off
#define png_create_info_struct console::detail::lazy::png_calls.png_create_info_struct
#define png_create_write_struct console::detail::lazy::png_calls.png_create_write_struct
#define png_destroy_write_struct console::detail::lazy::png_calls.png_destroy_write_struct
#define png_image_begin_read_from_file console::detail::lazy::png_calls.png_image_begin_read_from_file
#define png_image_finish_read console::detail::lazy::png_calls.png_image_finish_read
#define png_image_free console::detail::lazy::png_calls.png_image_free
#define png_init_io console::detail::lazy::png_calls.png_init_io
#define png_set_IHDR console::detail::lazy::png_calls.png_set_IHDR
#define png_set_PLTE console::detail::lazy::png_calls.png_set_PLTE
#define png_set_compression_buffer_size console::detail::lazy::png_calls.png_set_compression_buffer_size
#define png_set_compression_level console::detail::lazy::png_calls.png_set_compression_level
#define png_set_filter console::detail::lazy::png_calls.png_set_filter
#define png_set_longjmp_fn console::detail::lazy::png_calls.png_set_longjmp_fn
#define png_write_end console::detail::lazy::png_calls.png_write_end
#define png_write_info console::detail::lazy::png_calls.png_write_info
#define png_write_row console::detail::lazy::png_calls.png_write_row
// clang-format on
#endif
