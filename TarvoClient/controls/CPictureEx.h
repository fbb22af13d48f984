#pragma once
// Picture control: an animated GIF, played frame by frame on the UI thread's
// timer, or a single picture (JPEG, BMP, one-frame GIF). Sizes itself to the
// picture and can act as a link that opens an address when clicked.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

class QTimer;

class CPictureEx : public QWidget {
 public:
  explicit CPictureEx(QWidget* parent = nullptr);
  ~CPictureEx() override;

  // Parses and prepares the picture (unloading the previous one first);
  // false when the data is neither a readable GIF nor a picture Qt reads.
  bool Load(const QByteArray& data);
  // The skin resource of that id and type ("GIF", "JPEG", ...); false when
  // there is none (the current picture then stays).
  bool LoadResource(int id, const char* type);
  // The whole file; false when it cannot be read.
  bool LoadFile(const QString& path);

  // Starts showing: an animated GIF starts playing, a single picture is drawn.
  // False when nothing is loaded.
  bool Draw();
  void Stop();
  void UnLoad();

  // With the flag a click opens the link; an empty link or one that cannot
  // be opened shows the failure message instead.
  void SetHyperlink(bool on) { m_bIsHyperlink = on; }
  void SetLink(const QString& link) { m_strLink = link; }
  // Part of the picture to show; an empty rectangle shows all of it.
  void SetPaintRect(const QRect& rect);

  bool IsGIF() const { return m_bIsGIF; }
  bool IsPlaying() const { return m_bIsPlaying; }
  bool IsInitialised() const { return m_bIsInitialized; }
  QSize GetSize() const { return m_PictureSize; }
  int GetFrameCount() const { return static_cast<int>(m_arrFrames.size()); }
  int GetCurrentFrame() const { return m_nCurrFrame; }
  QColor GetBkColor() const { return m_clrBackground; }
  // The picture as drawn so far.
  const QImage& MemoryPicture() const { return m_memPicture; }

  // Next animation step: the frame timer's handler.
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct TFrame {
    QImage picture;
    QPoint offset;
    QSize size;
    int delay = -1;
    int disposal = 0;
  };

  void PrepareMemoryPicture();
  void ShowFrame();
  void UndoDisposal(const TFrame& frame);

  bool m_bIsHyperlink = false;
  QRect m_PaintRect;
  QSize m_PictureSize;
  QColor m_clrBackground{255, 255, 255};
  int m_nCurrFrame = 0;
  bool m_bIsGIF = false;
  bool m_bIsPlaying = false;
  bool m_bIsInitialized = false;
  QImage m_memPicture;
  QImage m_savedBackground;
  QImage m_single;
  std::vector<TFrame> m_arrFrames;
  QString m_strLink;
  QTimer* m_timer;
};

// The promotion panel's pictures: creates `picture` as a visible child of
// `panel` at (x, y) (decimal texts, read as atoi reads them) and loads the
// file of that name from the folder "buy" beside the program. Names that
// leave that folder are refused. Returns whether the file loaded.
bool CreatePromoPicture(const std::string& strFile, QWidget* panel, CPictureEx* picture, const std::string& strX,
                        const std::string& strY);
