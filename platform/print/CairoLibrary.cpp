/*
 * Fills a table of cairo function pointers from the shared library at run time, so callers reach
 * cairo through the pointer Cairo() returns instead of linking to it. Bind is handed to
 * LoadLibraryOnce and does the lookups.
 */
#include "platform/print/CairoLibrary.h"

#include "platform/process/LibrarySymbol.h"

namespace platform {
namespace {

// The chain stops at the first lookup that fails and returns false, so true means the whole table
// is filled. A function added to CairoLibrary needs its lookup here as well, or its pointer is
// never set by this code.
bool Bind(void* library, CairoLibrary& cairo) {
  return BindSymbol(library, "cairo_pdf_surface_create_for_stream", cairo.pdf_surface_create_for_stream) &&
         BindSymbol(library, "cairo_surface_finish", cairo.surface_finish) &&
         BindSymbol(library, "cairo_surface_status", cairo.surface_status) &&
         BindSymbol(library, "cairo_surface_destroy", cairo.surface_destroy) &&
         BindSymbol(library, "cairo_create", cairo.create) && BindSymbol(library, "cairo_status", cairo.status) &&
         BindSymbol(library, "cairo_destroy", cairo.destroy) &&
         BindSymbol(library, "cairo_ft_font_face_create_for_pattern", cairo.ft_font_face_create_for_pattern) &&
         BindSymbol(library, "cairo_font_face_destroy", cairo.font_face_destroy) &&
         BindSymbol(library, "cairo_set_font_face", cairo.set_font_face) &&
         BindSymbol(library, "cairo_set_font_size", cairo.set_font_size) &&
         BindSymbol(library, "cairo_set_source_rgb", cairo.set_source_rgb) &&
         BindSymbol(library, "cairo_font_extents", cairo.font_extents) &&
         BindSymbol(library, "cairo_text_extents", cairo.text_extents) &&
         BindSymbol(library, "cairo_move_to", cairo.move_to) &&
         BindSymbol(library, "cairo_show_text", cairo.show_text) &&
         BindSymbol(library, "cairo_show_page", cairo.show_page);
}

}  // namespace

const CairoLibrary* Cairo() { return LoadLibraryOnce("libcairo.so.2", Bind); }

}  // namespace platform
