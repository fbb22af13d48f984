#include "controls/SkinResource.h"

#include <QFile>
#include <QString>

// The skin is compiled into this static library; nothing else references its
// object file, so it is registered here on first use.
static void InitSkin() { Q_INIT_RESOURCE(skin); }

QByteArray LoadSkinResource(int id, const char* type) {
  static const bool once = (InitSkin(), true);
  (void)once;
  QFile file(QStringLiteral(":/skin/%1/%2").arg(QString::fromLatin1(type)).arg(id));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QPixmap LoadSkinBitmap(int id) {
  QPixmap pixmap;
  const QByteArray bytes = LoadSkinResource(id, "BITMAP");
  if (!bytes.isEmpty()) pixmap.loadFromData(bytes, "BMP");
  return pixmap;
}
