// Draws the client's skin into a folder: one file per picture under
// <type>/<id>.<ext>, plus skin.qrc that lists them by type and id. The
// bitmaps the first window shows are also written as rows of 32-bit pixels
// (PIXELS/<id>.rgb32) with skin_pixels.cpp, which compiles them in as they
// are: that window then shows them without unpacking or decoding them.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "SkinTable.h"
#include "controls/SkinIds.h"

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

// Bitmaps of the login window, the first one the client shows.
bool ShownFirst(int id) { return id == skin::IDB_LOGIN_BACK; }

// A path as an assembler string: quotes and backslashes escaped.
QString AssemblerString(const QString& path) {
  QString escaped = path;
  escaped.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + escaped + '"';
}

struct Pixels {
  int id;
  int width;
  int height;
  QString path;
};

bool WritePixels(const QImage& image, const QString& path) {
  const QImage rows = image.convertToFormat(QImage::Format_RGB32);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const qint64 length = static_cast<qint64>(rows.width()) * 4;
  for (int y = 0; y < rows.height(); ++y)
    if (file.write(reinterpret_cast<const char*>(rows.constScanLine(y)), length) != length) return false;
  return true;
}

// The pixel rows, aligned for any load of them, behind hidden symbols.
bool WritePixelsSource(const QDir& out, const std::vector<Pixels>& pixels) {
  QFile file(out.filePath("skin_pixels.cpp"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QTextStream s(&file);
  s << "// Written by SkinGen.\n#include \"controls/SkinPixels.h\"\n\n";
  for (const Pixels& p : pixels) {
    const QString symbol = QString("tarvo_skin_pixels_%1").arg(p.id);
    s << "__asm__(R\"ASM(\n"
      << "  .section .rodata.tarvo_skin_pixels,\"a\",@progbits\n"
      << "  .balign 64\n"
      << "  .globl " << symbol << "\n"
      << "  .hidden " << symbol << "\n"
      << "  .type " << symbol << ", @object\n"
      << "  .size " << symbol << ", " << static_cast<qint64>(p.width) * p.height * 4 << "\n"
      << symbol << ":\n"
      << "  .incbin " << AssemblerString(p.path) << "\n"
      << "  .previous\n"
      << ")ASM\");\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "[];\n\n";
  }
  s << "const SkinPixels kSkinPixels[] = {\n";
  for (const Pixels& p : pixels)
    s << "    {" << p.id << ", " << p.width << ", " << p.height << ", tarvo_skin_pixels_" << p.id << "},\n";
  s << "};\nconst int kSkinPixelsCount = " << pixels.size() << ";\n";
  s.flush();
  return s.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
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
  std::vector<Pixels> pixels;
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
    if (type == "BITMAP" && ShownFirst(picture.id)) {
      // From the bitmap's own pixels, so both forms show the same picture.
      out.mkpath("PIXELS");
      const QString rows = out.absoluteFilePath(QString("PIXELS/%1.rgb32").arg(picture.id));
      if (!WritePixels(image, rows)) {
        std::fprintf(stderr, "SkinGen: cannot write %s\n", qPrintable(rows));
        return 1;
      }
      pixels.push_back({picture.id, image.width(), image.height(), rows});
    }
  }
  if (!WritePixelsSource(out, pixels)) {
    std::fprintf(stderr, "SkinGen: cannot write skin_pixels.cpp\n");
    return 1;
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
