#pragma once
// The client's embedded skin, looked up as the program's resources are: by
// resource id and type ("PNG", "BITMAP", "GIF", "JPEG", "ICON").
#include <QByteArray>
#include <QImage>
#include <QPixmap>

// The bytes of a resource; empty when there is none of that id and type.
QByteArray LoadSkinResource(int id, const char* type);

// Skin bytes decoded as `format` ("PNG", "BMP", ...); a null image when they
// are not a picture of that format.
QImage DecodeSkinImage(const QByteArray& bytes, const char* format);

// A bitmap resource as a picture; a null pixmap when it is missing.
QPixmap LoadSkinBitmap(int id);
