/*
 * Decodes a picture into memory and composes what is shown on an off-screen canvas, which the
 * paint handler copies to the widget. Loading unloads the old picture, fills either the single
 * image or the list of frames, then prepares the canvas; the picture is not drawn until Draw is
 * called. From there a single-shot timer drives the animation: each step disposes of the current
 * frame, advances, draws the next and restarts the timer. Stop keeps the frame index and the
 * canvas, so Draw can resume.
 */
#include "controls/CPictureEx.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>

#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"
#include "controls/GifParser.h"
#include "controls/ShellOpen.h"
#include "controls/SkinResource.h"
#include "platform/fs/AppFolder.h"

namespace {

// The system's button-face colour clears frames; a new picture starts white.
const QColor kButtonFace(240, 240, 240);
const QColor kWindow(255, 255, 255);
// Hostile files must not exhaust memory: limits on what a picture may hold.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// Summed over the frames of one animation; at four bytes a pixel, 67,108,864 pixels take 256 MiB.
constexpr qint64 kMaxFramePixels = 64 * 1024 * 1024;

std::string_view View(const QByteArray& data) {
  return std::string_view(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
  m_timer->setObjectName(QStringLiteral("animationTimer"));
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CPictureEx::~CPictureEx() { UnLoad(); }

bool CPictureEx::Load(const QByteArray& data) {
  UnLoad();
  if (!IsGifData(View(data))) {
    QImage image;
    if (!image.loadFromData(data)) return false;
    m_single = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_PictureSize = m_single.size();
    PrepareMemoryPicture();
    return true;
  }
  GifStructure gif;
  if (!ParseGif(View(data), gif)) return false;
  m_bIsGIF = true;
  m_PictureSize = QSize(gif.width, gif.height);
  if (gif.frames.size() == 1) {
    QImage image;
    if (!image.loadFromData(data, "GIF")) {
      UnLoad();
      return false;
    }
    m_single = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    qint64 pixels = 0;
    const QRect screen(QPoint(0, 0), m_PictureSize);
    for (const GifFrameBlock& block : gif.frames) {
      // Each frame is cut into data that decodes by itself; one that doesn't decode is skipped and
      // the rest still load.
      const std::string cut = CutGifFrame(View(data), gif, block);
      QImage decoded;
      if (!decoded.loadFromData(reinterpret_cast<const uchar*>(cut.data()), static_cast<int>(cut.size()), "GIF")) {
        continue;
      }
      // The block's position also indexes the decoded image, so the area is clipped to both screen
      // and image. On a 100x80 screen a 20x20 block at (90, 10) keeps at most 10x20 pixels.
      const QRect area = QRect(block.x, block.y, block.width, block.height).intersected(screen) &
                         decoded.rect();
      if (area.isEmpty()) continue;
      pixels += static_cast<qint64>(area.width()) * area.height();
      if (pixels > kMaxFramePixels) {
        UnLoad();
        return false;
      }
      TFrame frame;
      frame.picture = decoded.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      frame.offset = area.topLeft();
      frame.size = area.size();
      frame.delay = block.delay;
      frame.disposal = block.disposal;
      m_arrFrames.push_back(std::move(frame));
    }
    if (m_arrFrames.empty()) {
      UnLoad();
      return false;
    }
  }
  PrepareMemoryPicture();
  return true;
}

bool CPictureEx::LoadResource(int id, const char* type) {
  const QByteArray data = LoadSkinResource(id, type);
  if (data.isEmpty()) return false;
  return Load(data);
}

bool CPictureEx::LoadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return false;
  const QByteArray data = file.readAll();
  // readAll returns what it got before an error, so a partial read is caught here and the current
  // picture stays.
  if (file.error() != QFileDevice::NoError) return false;
  return Load(data);
}

void CPictureEx::PrepareMemoryPicture() {
  resize(m_PictureSize);
  m_memPicture = QImage(m_PictureSize, QImage::Format_ARGB32_Premultiplied);
  m_clrBackground = kButtonFace;
  m_memPicture.fill(kWindow);
  m_bIsInitialized = true;
}

bool CPictureEx::Draw() {
  if (!m_bIsInitialized) return false;
  if (m_arrFrames.size() >= 2) {
    if (m_bIsPlaying) return true;
    m_bIsPlaying = true;
    if (m_nCurrFrame >= static_cast<int>(m_arrFrames.size())) m_nCurrFrame = 0;
    // After Stop the current frame is still on the canvas. Undoing it first keeps ShowFrame from
    // saving that frame as its own background when the disposal is 3.
    UndoDisposal(m_arrFrames[m_nCurrFrame]);
    ShowFrame();
    return true;
  }
  QPainter p(&m_memPicture);
  p.drawImage(0, 0, m_single);
  p.end();
  update();
  return true;
}

void CPictureEx::ShowFrame() {
  const TFrame& frame = m_arrFrames[m_nCurrFrame];
  const QRect area(frame.offset, frame.size);
  // Disposal 3 means restore to previous, so the area is saved before the frame covers it.
  if (frame.disposal == 3) m_savedBackground = m_memPicture.copy(area);
  QPainter p(&m_memPicture);
  p.drawImage(area.topLeft(), frame.picture);
  p.end();
  update();
  // The timer is single-shot, so each frame sets its own delay.
  m_timer->start(GifFrameDelayMs(frame.delay));
}

void CPictureEx::UndoDisposal(const TFrame& frame) {
  const QRect area(frame.offset, frame.size);
  if (frame.disposal == 2) {
    QPainter p(&m_memPicture);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, m_clrBackground);
  } else if (frame.disposal == 3 && !m_savedBackground.isNull()) {
    QPainter p(&m_memPicture);
    // Source mode overwrites the pixels, alpha included, instead of blending the saved ones over
    // the frame.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), m_savedBackground);
    m_savedBackground = QImage();
  }
}

void CPictureEx::OnTimer() {
  if (!m_bIsPlaying || m_arrFrames.size() < 2) return;
  // Dispose with the old index, before it advances: the disposal belongs to the frame that has
  // been shown.
  UndoDisposal(m_arrFrames[m_nCurrFrame]);
  if (++m_nCurrFrame >= static_cast<int>(m_arrFrames.size())) {
    m_nCurrFrame = 0;
    // Each later pass starts from a cleared canvas, so nothing of the last frames shows through
    // transparent parts of frame 0.
    m_memPicture.fill(m_clrBackground);
  }
  ShowFrame();
}

void CPictureEx::Stop() {
  m_bIsPlaying = false;
  m_timer->stop();
}

void CPictureEx::UnLoad() {
  Stop();
  m_arrFrames.clear();
  m_single = QImage();
  m_memPicture = QImage();
  m_savedBackground = QImage();
  m_PictureSize = QSize();
  m_nCurrFrame = 0;
  m_bIsGIF = false;
  m_bIsInitialized = false;
  m_clrBackground = kWindow;
  update();
}

void CPictureEx::SetPaintRect(const QRect& rect) {
  m_PaintRect = rect;
  update();
}

void CPictureEx::paintEvent(QPaintEvent*) {
  if (!m_bIsInitialized) return;
  QPainter p(this);
  if (m_PaintRect.isEmpty()) {
    p.drawImage(0, 0, m_memPicture);
  } else {
    // The paint rectangle selects the source part, which is drawn at the widget's corner, not at
    // its own position.
    p.drawImage(QPoint(0, 0), m_memPicture, m_PaintRect);
  }
}

void CPictureEx::mousePressEvent(QMouseEvent* event) {
  if (m_bIsHyperlink && event->button() == Qt::LeftButton) {
    // An empty link (one the page refused) opens nothing and fails as any
    // link that cannot be opened.
    QWidget* panel = parentWidget();
    const auto failed = [panel] { ClientMessageBox(panel, GbkToQString("提供的超级链接或者指定的文件无法执行")); };
    if (m_strLink.isEmpty()) {
      failed();
    } else {
      ShellOpen(m_strLink, panel, failed);
    }
    return;
  }
  QWidget::mousePressEvent(event);
}

bool CreatePromoPicture(const std::string& strFile, QWidget* panel, CPictureEx* picture, const std::string& strX,
                        const std::string& strY) {
  // setParent hides a widget, so show follows it. The picture stays a visible child even when the
  // name is refused or the load fails.
  picture->setParent(panel);
  picture->move(std::atoi(strX.c_str()), std::atoi(strY.c_str()));
  picture->show();
  const QString name = GbkToQString(strFile);
  // Checked after decoding, because the second byte of a GBK character can equal the code of a
  // backslash.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    return false;
  }
  std::filesystem::path folder;
  try {
    folder = platform::ApplicationFolder() / "buy";
  } catch (const std::runtime_error&) {
    return false;
  }
  return picture->LoadFile(QString::fromStdString(folder.string()) + QLatin1Char('/') + name);
}
