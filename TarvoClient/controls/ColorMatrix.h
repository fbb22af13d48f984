#pragma once
// Colour matrices of the picture buttons, applied as GDI+ applies a colour
// matrix: to straight (not premultiplied) colour in 0..1, clamped, alpha kept.
#include <QImage>

struct ColorMatrix {
  // out.r = m[0][0]*r + m[1][0]*g + m[2][0]*b + m[4][0], and so on per column.
  float m[5][5];
};

// Red, green and blue times 1.05 plus 0.05: the pointed picture.
const ColorMatrix& PointedMatrix();
// Every channel 0.3 R + 0.59 G + 0.11 B: the disabled picture.
const ColorMatrix& GreyMatrix();

// One colour through the matrix (alpha untouched).
QRgb ApplyColorMatrix(QRgb colour, const ColorMatrix& matrix);
// A copy of `image` (any format) in ARGB32_Premultiplied, every pixel through
// the matrix.
QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& matrix);
