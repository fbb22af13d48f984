// Draws the client's skin into a folder: one file per picture under
// <type>/<id>.<ext>, plus skin.qrc that lists them by type and id.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <cstdio>

#include "SkinTable.h"

namespace {

const char* Extension(const char* type) {
  const QByteArray t(type);
  if (t == "BITMAP") return "bmp";
  if (t == "JPEG") return "jpg";
  if (t == "GIF") return "gif";
  return "png";
}

const char* Format(const char* type) {
  const QByteArray t(type);
  if (t == "BITMAP") return "BMP";
  if (t == "JPEG") return "JPEG";
  return "PNG";
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: SkinGen <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QStringList entries;
  auto place = [&](const char* type, int id) {
    const QString relative = QString("%1/%2.%3").arg(type).arg(id).arg(Extension(type));
    out.mkpath(type);
    entries << QString("    <file alias=\"%1/%2\">%3</file>").arg(type).arg(id).arg(relative);
    return out.filePath(relative);
  };
  for (const SkinPicture& picture : SkinPictures()) {
    QImage image = picture.draw();
    if (image.width() != picture.width || image.height() != picture.height) {
      std::fprintf(stderr, "SkinGen: picture %d drawn at the wrong size\n", picture.id);
      return 1;
    }
    const QByteArray type(picture.type);
    if (type == "BITMAP" || type == "JPEG") image = image.convertToFormat(QImage::Format_RGB888);
    const QString path = place(picture.type, picture.id);
    if (!image.save(path, Format(picture.type), type == "JPEG" ? 95 : -1)) {
      std::fprintf(stderr, "SkinGen: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  for (const SkinAnimation& animation : SkinAnimations()) {
    const std::string bytes = animation.draw();
    QFile file(place("GIF", animation.id));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      std::fprintf(stderr, "SkinGen: cannot write animation %d\n", animation.id);
      return 1;
    }
  }
  QFile qrc(out.filePath("skin.qrc"));
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
  QTextStream s(&qrc);
  s << "<RCC>\n  <qresource prefix=\"/skin\">\n" << entries.join('\n') << "\n  </qresource>\n</RCC>\n";
  return 0;
}
