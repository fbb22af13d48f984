#include "controls/CGdiPlusBitmapResource.h"

#include "controls/SkinResource.h"

bool CGdiPlusBitmapResource::Load(int id) {
  Empty();
  const QByteArray bytes = LoadSkinResource(id, "PNG");
  if (bytes.isEmpty()) return false;
  QImage image;
  if (!image.loadFromData(bytes, "PNG")) return false;
  m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return true;
}
