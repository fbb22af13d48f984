/*
 * Creates fonts on demand, one per weight and absolute height, and lends out references to them.
 */
#include "controls/FontCache.h"

#include <QCoreApplication>
#include <cstdlib>
#include <map>

#include "controls/GbkString.h"

namespace {

// Map nodes stay where they are, so references already handed out survive later insertions.
struct Cache {
  std::map<int, QFont> bold;
  std::map<int, QFont> regular;
};

Cache* g_cache = nullptr;

// Fonts are released while the application object is destroyed, before Qt's
// font machinery goes.
void ReleaseFonts() {
  delete g_cache;
  g_cache = nullptr;
}

}  // namespace

const QFont& GetCachedFont(int nHeight, bool bBold) {
  if (!g_cache) {
    g_cache = new Cache;
    qAddPostRoutine(ReleaseFonts);
  }
  const int height = std::abs(nHeight);
  std::map<int, QFont>& fonts = bBold ? g_cache->bold : g_cache->regular;
  auto it = fonts.find(height);
  if (it == fonts.end()) {
    QFont font(GbkToQString("微软雅黑"));
    // A pixel size must be positive: height 0 gets 12 pixels under its own key, while -16 and 16
    // share one entry.
    font.setPixelSize(height > 0 ? height : 12);
    font.setWeight(bBold ? QFont::Bold : QFont::Thin);
    font.setStyleHint(QFont::SansSerif);
    it = fonts.emplace(height, font).first;
  }
  return it->second;
}
