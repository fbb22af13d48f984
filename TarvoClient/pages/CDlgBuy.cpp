/*
 * Fills a page with linked pictures read from an XML list and with countdown labels driven by a
 * single one-second timer. Initialisation sets the counters and their labels, loads the pictures
 * and starts the timer last. Each tick then lowers the counters and rewrites the labels from them.
 */
#include "pages/CDlgBuy.h"

#include <QPainter>
#include <QRegion>

#include "CTarvoClientApp.h"
#include "PromoRules.h"
#include "controls/CPictureEx.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

constexpr int kCountdownX = 437;
constexpr int kCountdownY[CDlgBuy::kCountdowns] = {261, 356, 451, 546};
constexpr int kSecondMs = 1000;
// A picture whose dx is this leaves out its top-left strip.
constexpr const char* kStripDx = "417";
const QRegion kStrip(0, 0, 200, 15);

}  // namespace

CDlgBuy::CDlgBuy(QWidget* parent) : CSubDlg(IDD, parent) {
  // A member can be a child of the page: it is destroyed, and leaves the child list, before the
  // QObject base deletes its children.
  m_timer.setParent(this);
  m_timer.setObjectName(QStringLiteral("timer%1").arg(IDT_COUNTDOWN));
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(IDT_COUNTDOWN); });
}

CDlgBuy::~CDlgBuy() = default;

bool CDlgBuy::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  for (int i = 0; i < kCountdowns; ++i) {
    m_nCountdown[i] = kCountdownStart[i];
    m_lblCountdown[i].setObjectName(QStringLiteral("countdown%1").arg(i));
    CreateLabel(m_lblCountdown[i], GbkToQString(FormatCountdown(m_nCountdown[i])), this, kCountdownX,
                kCountdownY[i], false, 12);
  }
  LoadBuyXml();
  m_timer.start(kSecondMs);
  return true;
}

void CDlgBuy::OnEraseBkgnd(QPainter& dc) {
  if (!m_bmpBack.isNull()) dc.drawPixmap(rect(), m_bmpBack);
}

void CDlgBuy::LoadBuyXml() {
  for (const BuyPicture& item : ReadBuyXml(std::filesystem::path(GetClientApp().m_strAppDir) / kBuyXmlFile)) {
    auto picture = std::make_unique<CPictureEx>();
    CreatePromoPicture(item.file, this, picture.get(), item.x, item.y);
    // The XOR cuts the strip out where it overlaps the picture: a 300 x 100 picture loses x 0 to
    // 199, y 0 to 14.
    if (item.dx == kStripDx) picture->setMask(QRegion(picture->rect()).xored(kStrip));
    picture->SetLink(GbkToQString(PromoLink(item.link)));
    picture->SetHyperlink(true);
    picture->Draw();
    // The map keeps the first picture of a key; a later one with the same key is destroyed by the
    // end of its turn.
    m_mapPictures.emplace(item.Key(), std::move(picture));
  }
}

void CDlgBuy::OnTimer(int nIDEvent) {
  if (nIDEvent != IDT_COUNTDOWN) return;
  // The counters hold seconds: the first starts at 505584, which is 5 days 20:26:24.
  for (int& seconds : m_nCountdown) --seconds;
  ShowCountdowns();
  update();
}

void CDlgBuy::ShowCountdowns() {
  for (int i = 0; i < kCountdowns; ++i) SetTextAutoSize(GbkToQString(FormatCountdown(m_nCountdown[i])), &m_lblCountdown[i]);
}
