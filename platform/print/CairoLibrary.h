#pragma once
// libcairo, loaded when the first receipt is rendered: it brings pixman and
// the X rendering libraries, which a program pays for at start-up whether it
// prints or not.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

namespace platform {

struct CairoLibrary {
  decltype(&::cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
  decltype(&::cairo_surface_finish) surface_finish;
  decltype(&::cairo_surface_status) surface_status;
  decltype(&::cairo_surface_destroy) surface_destroy;
  decltype(&::cairo_create) create;
  decltype(&::cairo_status) status;
  decltype(&::cairo_destroy) destroy;
  decltype(&::cairo_ft_font_face_create_for_pattern) ft_font_face_create_for_pattern;
  decltype(&::cairo_font_face_destroy) font_face_destroy;
  decltype(&::cairo_set_font_face) set_font_face;
  decltype(&::cairo_set_font_size) set_font_size;
  decltype(&::cairo_set_source_rgb) set_source_rgb;
  decltype(&::cairo_font_extents) font_extents;
  decltype(&::cairo_text_extents) text_extents;
  decltype(&::cairo_move_to) move_to;
  decltype(&::cairo_show_text) show_text;
  decltype(&::cairo_show_page) show_page;
};

// The library, loaded on the first call (from any thread) and kept until the
// process ends; nullptr when it cannot be loaded.
const CairoLibrary* Cairo();

}  // namespace platform
