/*
 * Loads and decodes a skin picture and keeps it as premultiplied ARGB, a format QPainter draws
 * quickly.
 */
#include "controls/CGdiPlusBitmapResource.h"

#include "controls/SkinResource.h"

bool CGdiPlusBitmapResource::Load(int id) {
  // Emptied first so that a failed load does not leave the old picture.
  Empty();
  const QByteArray bytes = LoadSkinResource(id, "PNG");
  if (bytes.isEmpty()) return false;
  const QImage image = DecodeSkinImage(bytes, "PNG");
  if (image.isNull()) return false;
  m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return true;
}
