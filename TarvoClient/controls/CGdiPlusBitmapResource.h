#pragma once
// A PNG picture loaded from the skin by resource id.
#include <QImage>

class CGdiPlusBitmapResource {
 public:
  // Loads the "PNG" resource `id`; false when it is missing, empty or cannot
  // be decoded (the picture is then empty).
  bool Load(int id);
  void Empty() { m_image = QImage(); }
  bool IsNull() const { return m_image.isNull(); }
  const QImage& Image() const { return m_image; }

 private:
  QImage m_image;
};
