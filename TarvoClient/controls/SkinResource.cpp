#include "controls/SkinResource.h"

#include <QBuffer>
#include <QImageReader>
#include <QResource>
#include <QString>

#include "controls/SkinPixels.h"

// The skin is compiled into this static library; nothing else references its
// object file, so it is registered here on first use.
static void InitSkin() { Q_INIT_RESOURCE(skin); }

QByteArray LoadSkinResource(int id, const char* type) {
  static const bool once = (InitSkin(), true);
  (void)once;
  // Straight from the compiled-in data: one unpacking and no copy behind it,
  // which for a window's background is most of what showing it costs.
  const QResource resource(QStringLiteral(":/skin/%1/%2").arg(QString::fromLatin1(type)).arg(id));
  if (!resource.isValid()) return {};
  return resource.uncompressedData();
}

QImage DecodeSkinImage(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  // The format is known: without the guessing, a format Qt reads itself
  // loads no image plugin (each is a library to load, on the way to the
  // first window).
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QPixmap LoadSkinBitmap(int id) {
  for (int i = 0; i < kSkinPixelsCount; ++i) {
    const SkinPixels& pixels = kSkinPixels[i];
    // The picture over the pixels where they are; a painter on it would
    // work on a copy.
    if (pixels.id == id)
      return QPixmap::fromImage(
          QImage(pixels.rows, pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGB32));
  }
  const QByteArray bytes = LoadSkinResource(id, "BITMAP");
  if (bytes.isEmpty()) return {};
  return QPixmap::fromImage(DecodeSkinImage(bytes, "BMP"));
}
