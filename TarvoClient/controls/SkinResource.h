#pragma once
// The client's embedded skin, looked up as the program's resources are: by
// resource id and type ("PNG", "BITMAP", "GIF", "JPEG", "ICON").
#include <QByteArray>
#include <QPixmap>

// The bytes of a resource; empty when there is none of that id and type.
QByteArray LoadSkinResource(int id, const char* type);

// A bitmap resource as a picture; a null pixmap when it is missing.
QPixmap LoadSkinBitmap(int id);
