#include "platform/spreadsheet/FlatSpreadsheet.h"

#include <pugixml.hpp>

#include <sstream>

#include "platform/text/Gbk.h"

namespace platform {
namespace {

bool IsAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Characters below the blank that XML 1.0 carries; the others are dropped.
bool IsDroppedControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n'; }

// The grid's texts in UTF-8. The converter works a whole text at a time, so
// the texts that need it go through it together, each ended by a NUL (a
// byte no GBK character contains).
SheetGrid ToUtf8(const SheetGrid& grid) {
  std::string joined;
  for (const auto& row : grid)
    for (const std::string& cell : row)
      if (!IsAscii(cell)) joined.append(cell).push_back('\0');
  const std::string converted = GbkToUtf8(joined);
  SheetGrid result = grid;
  std::size_t at = 0;
  for (auto& row : result) {
    for (std::string& cell : row) {
      if (IsAscii(cell)) continue;
      const std::size_t end = converted.find('\0', at);
      cell = converted.substr(at, end - at);
      at = end + 1;
    }
  }
  return result;
}

// Appends `text` to the paragraph `p` so that a reader gets it back exactly:
// a reader folds blanks, so a blank stays plain only alone between two
// characters; the others become space elements.
void AppendText(pugi::xml_node p, const std::string& text) {
  std::string run;
  bool afterText = false;
  auto flush = [&] {
    if (run.empty()) return;
    p.append_child(pugi::node_pcdata).set_value(run.c_str());
    run.clear();
  };
  auto element = [&](const char* name) {
    flush();
    afterText = false;
    return p.append_child(name);
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ') {
      std::size_t end = i;
      while (end < text.size() && text[end] == ' ') ++end;
      std::size_t blanks = end - i;
      const bool beforeText = end < text.size() && text[end] != '\t' && text[end] != '\n' && !IsDroppedControl(text[end]);
      if (afterText && beforeText) {
        run.push_back(' ');
        --blanks;
      }
      if (blanks > 0) {
        pugi::xml_node s = element("text:s");
        if (blanks > 1) s.append_attribute("text:c") = static_cast<unsigned long long>(blanks);
      }
      i = end;
      continue;
    }
    if (c == '\t') {
      element("text:tab");
    } else if (c == '\n') {
      element("text:line-break");
    } else if (!IsDroppedControl(c)) {
      run.push_back(c);
      afterText = true;
    }
    ++i;
  }
  flush();
}

}  // namespace

std::string FlatSpreadsheet(const SheetGrid& grid, std::string_view sheetName) {
  const SheetGrid cells = ToUtf8(grid);
  const std::size_t columns = cells.empty() ? 0 : cells.front().size();

  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("office:document");
  root.append_attribute("xmlns:office") = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
  root.append_attribute("xmlns:table") = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
  root.append_attribute("xmlns:text") = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
  root.append_attribute("office:version") = "1.2";
  root.append_attribute("office:mimetype") = "application/vnd.oasis.opendocument.spreadsheet";
  pugi::xml_node table = root.append_child("office:body").append_child("office:spreadsheet").append_child("table:table");
  table.append_attribute("table:name") = GbkToUtf8(sheetName).c_str();
  if (columns > 0) {
    table.append_child("table:table-column").append_attribute("table:number-columns-repeated") =
        static_cast<unsigned long long>(columns);
  }
  for (const auto& row : cells) {
    pugi::xml_node tableRow = table.append_child("table:table-row");
    for (std::size_t c = 0; c < columns; ++c) {
      pugi::xml_node cell = tableRow.append_child("table:table-cell");
      if (c >= row.size() || row[c].empty()) continue;
      cell.append_attribute("office:value-type") = "string";
      AppendText(cell.append_child("text:p"), row[c]);
    }
  }
  std::ostringstream out;
  // Raw: indentation inside a paragraph would become part of its text.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

}  // namespace platform
