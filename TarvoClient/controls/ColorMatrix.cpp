/*
 * Recolours pictures pixel by pixel with a matrix, one for a lighter and one for a grey version.
 * Each colour is a row vector: the first three rows weight red, green and blue, and the last row
 * is added as an offset.
 */
#include "controls/ColorMatrix.h"

#include <algorithm>
#include <cmath>

// Scales by 1.05 and adds 0.05: a channel of 100 becomes 118, and 240 is clamped to 255.
const ColorMatrix& PointedMatrix() {
  static const ColorMatrix matrix{{{1.05f, 0, 0, 0, 0},
                                   {0, 1.05f, 0, 0, 0},
                                   {0, 0, 1.05f, 0, 0},
                                   {0, 0, 0, 1, 0},
                                   {0.05f, 0.05f, 0.05f, 0, 1}}};
  return matrix;
}

// All three outputs get the same weighted sum, so pure green (0, 255, 0) becomes 150 in each.
const ColorMatrix& GreyMatrix() {
  static const ColorMatrix matrix{{{0.3f, 0.3f, 0.3f, 0, 0},
                                   {0.59f, 0.59f, 0.59f, 0, 0},
                                   {0.11f, 0.11f, 0.11f, 0, 0},
                                   {0, 0, 0, 1, 0},
                                   {0, 0, 0, 0, 1}}};
  return matrix;
}

QRgb ApplyColorMatrix(QRgb colour, const ColorMatrix& matrix) {
  const float in[4] = {qRed(colour) / 255.0f, qGreen(colour) / 255.0f, qBlue(colour) / 255.0f, 1.0f};
  int out[3];
  for (int c = 0; c < 3; ++c) {
    // Row 3 is left out and alpha is copied below, so the matrix's alpha entries have no effect.
    const float v = in[0] * matrix.m[0][c] + in[1] * matrix.m[1][c] + in[2] * matrix.m[2][c] + matrix.m[4][c];
    out[c] = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  return qRgba(out[0], out[1], out[2], qAlpha(colour));
}

QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& matrix) {
  // Works on unpremultiplied colours; otherwise the offset would also add light to transparent
  // pixels. scanLine detaches shared data, so the caller's image stays unchanged.
  QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < straight.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
    for (int x = 0; x < straight.width(); ++x) line[x] = ApplyColorMatrix(line[x], matrix);
  }
  return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
