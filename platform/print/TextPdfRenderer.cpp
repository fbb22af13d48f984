/*
 * Turns UTF-8 text into an A4 PDF held in memory. The text is decoded to code points, a font is
 * chosen by how many of them it covers, and the text is split into lines that Layout wraps and
 * places page by page. Cairo passes the PDF bytes to AppendPdf, which collects them in a string. A
 * missing library, no font or a cairo error gives nullopt, never a partial document.
 */
#include "platform/print/TextPdfRenderer.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/print/CairoLibrary.h"

namespace platform {
namespace {

constexpr double kPageWidth = 595.0;  // A4 in points
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 48.0;
constexpr double kFontSize = 11.0;
// 16.5 points from one baseline to the next.
constexpr double kLineHeight = kFontSize * 1.5;
constexpr int kTabColumns = 8;

std::mutex g_fontconfigMutex;  // fontconfig's default configuration is not thread-safe

// UTF-8 to code points; a byte that does not start a valid sequence gives '?'.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = byte;
    bool valid = true;
    if (byte >= 0x80) {
      if ((byte & 0xE0) == 0xC0) {
        extra = 1, cp = byte & 0x1F;
      } else if ((byte & 0xF0) == 0xE0) {
        extra = 2, cp = byte & 0x0F;
      } else if ((byte & 0xF8) == 0xF0) {
        extra = 3, cp = byte & 0x07;
      } else {
        valid = false;
      }
    }
    // Checked before the loop below reads ahead: a three-byte lead with only one byte after it is
    // rejected here.
    if (valid && i + extra >= text.size()) valid = false;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Surrogates and values above the Unicode range are not characters, so they are replaced too.
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(U'?');
      // Moves on by one byte only, so a valid character right after a broken one is kept. E4 B8 at
      // the end of the text gives two question marks.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Expects a code point that DecodeUtf8 let through. U+4E2D takes the three-byte branch and gives
// E4 B8 AD.
std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The monospaced font (Chinese preferred) that covers the most characters
// of `needed`; the first of fontconfig's order wins a tie.
Pattern ChooseFont(const std::set<char32_t>& needed) {
  std::lock_guard lock(g_fontconfigMutex);
  if (!FcInit()) return nullptr;
  Pattern request(FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=zh-cn")));
  if (!request) return nullptr;
  // Both substitutions must come before the sort, which expects a completed pattern.
  FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  FcResult result = FcResultNoMatch;
  // FcFalse keeps fonts that add no new characters to those before them, so every candidate can be
  // counted.
  FcFontSet* fonts = FcFontSort(nullptr, request.get(), FcFalse, nullptr, &result);
  if (fonts == nullptr) return nullptr;
  int best = -1;
  std::size_t bestCovered = 0;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    std::size_t covered = 0;
    for (const char32_t cp : needed) covered += FcCharSetHasChar(charset, cp) ? 1 : 0;
    // The first font with a character set is taken even if it covers nothing, so unusual text
    // still gets a font.
    if (best < 0 || covered > bestCovered) {
      best = i;
      bestCovered = covered;
    }
    // Full coverage cannot be beaten, so the rest of the list is skipped.
    if (covered == needed.size()) break;
  }
  // Builds a new pattern, which stays valid after the font set is destroyed.
  Pattern chosen(best >= 0 ? FcFontRenderPrepare(nullptr, request.get(), fonts->fonts[best]) : nullptr);
  FcFontSetDestroy(fonts);
  return chosen;
}

struct TextLine {
  std::u32string text;
  bool newPage = false;  // starts on a new page
};

// Lines with tabs expanded and control characters dropped.
std::vector<TextLine> SplitLines(const std::u32string& text) {
  std::vector<TextLine> lines(1);
  for (const char32_t cp : text) {
    if (cp == U'\n') {
      lines.emplace_back();
    } else if (cp == U'\f') {
      lines.push_back({{}, true});
    } else if (cp == U'\t') {
      // Adds at least one space: a tab after 3 characters adds 5, a tab after 8 adds 8. Columns
      // count code points, not drawn width.
      do {
        lines.back().text.push_back(U' ');
      } while (lines.back().text.size() % kTabColumns != 0);
    } else if (cp >= 0x20 && cp != 0x7F) {
      lines.back().text.push_back(cp);
    }
  }
  // A final newline ends the last line rather than starting another, so "a\n" gives one line. An
  // empty line after a form feed stays, since it stands for a page.
  if (lines.size() > 1 && lines.back().text.empty() && !lines.back().newPage) lines.pop_back();
  return lines;
}

cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Keeps y_ as the baseline of the next line. The font and its size must be set on the context
// before construction and stay unchanged, because the ascent and the cached widths depend on them.
class Layout {
 public:
  Layout(const CairoLibrary& cairo, cairo_t* cr) : cairo_(cairo), cr_(cr) {
    cairo_font_extents_t font{};
    cairo_.font_extents(cr_, &font);
    ascent_ = font.ascent;
    y_ = kMargin + ascent_;
  }

  void Line(const TextLine& line) {
    if (line.newPage) NewPage();
    std::string pending;
    double width = 0;
    for (const char32_t cp : line.text) {
      const std::string utf8 = EncodeUtf8(cp);
      const double advance = Advance(cp, utf8);
      // The usable width is 595 - 96 = 499 points. With characters 11 points wide, 45 fit (495)
      // and the 46th starts a new row. The test for pending text lets a character wider than the
      // row through without an empty row before it.
      if (!pending.empty() && width + advance > kPageWidth - 2 * kMargin) {
        Show(pending);
        pending.clear();
        width = 0;
      }
      pending += utf8;
      width += advance;
    }
    // Also runs for an empty line, which draws nothing but still moves down one row.
    Show(pending);
  }

  // Puts out the last page, which no later page break would do.
  void Finish() { cairo_.show_page(cr_); }

 private:
  double Advance(char32_t cp, const std::string& utf8) {
    const auto it = advances_.find(cp);
    if (it != advances_.end()) return it->second;
    cairo_text_extents_t extents{};
    cairo_.text_extents(cr_, utf8.c_str(), &extents);
    return advances_[cp] = extents.x_advance;
  }

  void Show(const std::string& utf8) {
    // The break waits until another row is needed, so text that just fills a page leaves no blank
    // page behind it.
    if (y_ > kPageHeight - kMargin) NewPage();
    if (!utf8.empty()) {
      cairo_.move_to(cr_, kMargin, y_);
      cairo_.show_text(cr_, utf8.c_str());
    }
    y_ += kLineHeight;
  }

  void NewPage() {
    cairo_.show_page(cr_);
    y_ = kMargin + ascent_;
  }

  const CairoLibrary& cairo_;
  cairo_t* cr_;
  double ascent_ = 0;
  double y_ = 0;
  // Each distinct character is measured once, however often it occurs.
  std::unordered_map<char32_t, double> advances_;
};

}  // namespace

std::optional<std::string> RenderTextAsPdf(std::string_view utf8Text) {
  const std::u32string text = DecodeUtf8(utf8Text);
  std::set<char32_t> needed;
  for (const char32_t cp : text) {
    // Spaces and control characters have no say in the choice of font.
    if (cp > 0x20) needed.insert(cp);
  }
  const CairoLibrary* cairo = Cairo();
  if (cairo == nullptr) return std::nullopt;
  Pattern font = ChooseFont(needed);
  if (!font) return std::nullopt;

  std::string pdf;
  // The surface writes into pdf through the callback, so the string must outlive it.
  cairo_surface_t* surface = cairo->pdf_surface_create_for_stream(&AppendPdf, &pdf, kPageWidth, kPageHeight);
  cairo_t* cr = cairo->create(surface);
  cairo_font_face_t* face = cairo->ft_font_face_create_for_pattern(font.get());
  cairo->set_font_face(cr, face);
  cairo->set_font_size(cr, kFontSize);
  cairo->set_source_rgb(cr, 0, 0, 0);
  {
    Layout layout(*cairo, cr);
    for (const TextLine& line : SplitLines(text)) layout.Line(line);
    layout.Finish();
  }
  // Cairo objects keep their first error and ignore later drawing, so one check here covers the
  // calls made on the context.
  const bool drawn = cairo->status(cr) == CAIRO_STATUS_SUCCESS;
  cairo->destroy(cr);
  cairo->font_face_destroy(face);
  // Finishing writes the rest of the PDF, so it comes before the status check and before pdf is
  // returned.
  cairo->surface_finish(surface);
  const bool finished = cairo->surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo->surface_destroy(surface);
  if (!drawn || !finished) return std::nullopt;
  return pdf;
}

}  // namespace platform
