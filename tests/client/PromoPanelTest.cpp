// The promotion panel ("buy.xml", its pictures and links, the countdowns)
// and the bind-terminal page.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "ClientTestSupport.h"
#include "PromoRules.h"
#include "controls/CGdipButton.h"
#include "controls/CPictureEx.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgBindDevice.h"
#include "pages/CDlgBuy.h"
#include "support/QtWait.h"
#include "support/TestAppFolder.h"

using namespace client_test;

namespace {

// Binary mode keeps GBK bytes and line ends as given, and an existing file is replaced. The stream
// closes on return, so the file is complete when the caller reads it.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A JPEG of `size` in one colour with a darker frame, for the screenshots.
void WriteJpeg(const QString& file, QSize size, const QColor& colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QPainter p(&image);
  // The pen is 3 wide and centred on its line, so the rectangle is drawn one pixel inside. With a
  // width of 300 the lines run at x 1 and 298 and cover 0 to 2 and 297 to 299.
  p.setPen(QPen(colour.darker(160), 3));
  p.drawRect(image.rect().adjusted(1, 1, -2, -2));
  p.end();
  // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on.
  ASSERT_TRUE(image.save(file, "JPEG"));
}

using Pictures = std::vector<std::vector<std::string>>;  // file, link, x, y, dx

// Turns the pictures into plain lists of texts, which the tests can compare with == and which are
// printed in full when they differ.
Pictures Read(const std::filesystem::path& file) {
  Pictures read;
  for (const BuyPicture& p : ReadBuyXml(file)) read.push_back({p.file, p.link, p.x, p.y, p.dx});
  return read;
}

TEST(PromoRules, BuyXmlGivesOnePicturePerPositionFromTheFirstMod) {
  testing_support::TestAppFolder folder(false);
  struct Case {
    const char* name;
    const char* xml;  // nullptr: no file
    Pictures expected;
  };
  // A picture's key is its x text followed directly by its y text, and the first element with a
  // key wins. So x 1, y 23 and x 12, y 3 both give "123", and the second is dropped. A document
  // that breaks off yields nothing, not even the complete elements before the break.
  const Case cases[] = {
      {"three mods and a fourth at the first's position",
       "<mod link=\"http://a/1\" x=\"10\" y=\"20\">a.jpg</mod>\n<mod link=\"http://a/2\" x=\"10\" y=\"200\">b.gif</mod>\n"
       "<mod x=\"300\" y=\"20\" dx=\"417\">c.jpg</mod>\n<mod link=\"http://a/4\" x=\"10\" y=\"20\">d.jpg</mod>\n",
       {{"a.jpg", "http://a/1", "10", "20", ""},
        {"b.gif", "http://a/2", "10", "200", ""},
        {"c.jpg", "", "300", "20", "417"}}},
      {"1 and 23 is the key of 12 and 3", "<mod x=\"1\" y=\"23\">first.jpg</mod><mod x=\"12\" y=\"3\">second.jpg</mod>",
       {{"first.jpg", "", "1", "23", ""}}},
      {"elements before the first mod are left out, any element after it counts",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><!-- panel --><ad x=\"5\" y=\"5\">ad.jpg</ad>"
       "<mod x=\"1\" y=\"1\">m.jpg</mod><item x=\"2\" y=\"2\">i.jpg</item><ad x=\"3\" y=\"3\">late.jpg</ad>",
       {{"m.jpg", "", "1", "1", ""}, {"i.jpg", "", "2", "2", ""}, {"late.jpg", "", "3", "3", ""}}},
      {"missing parts are empty texts; the empty key is taken once",
       "<mod/><mod>second.jpg</mod><mod x=\"\" y=\"\" link=\"http://a/\">third.jpg</mod>",
       {{"", "", "", "", ""}}},
      {"GBK bytes are kept", "<mod link=\"http://a/\" x=\"0\" y=\"0\">优惠.jpg</mod>",
       {{"优惠.jpg", "http://a/", "0", "0", ""}}},
      {"no mod at all", "<ad x=\"1\" y=\"1\">a.jpg</ad>", {}},
      {"a document that does not parse", "<mod x=\"1\" y=\"1\">a.jpg</mod><mod x=\"2\"", {}},
      {"an empty file", "", {}},
      {"no file", nullptr, {}},
  };
  for (const Case& c : cases) {
    const auto file = folder / "buy.xml";
    // Removes the file of the case before, so that the case without a file really finds none.
    std::filesystem::remove(file);
    if (c.xml) WriteBytes(file, c.xml);
    EXPECT_EQ(Read(file), c.expected) << c.name;
  }
}

TEST(PromoRules, OnlyWebAddressesAreLinks) {
  // An accepted address comes back unchanged, capitals included; a refused one comes back as an
  // empty text. The scheme is matched without regard to case, and an address without a scheme is
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:9080/promo?id=3", "http://127.0.0.1:9080/promo?id=3"},
      {"https://shop.example.cn/a", "https://shop.example.cn/a"},
      {"HTTPS://SHOP.EXAMPLE.CN/", "HTTPS://SHOP.EXAMPLE.CN/"},
      {"file:///etc/passwd", ""},
      {"mailto:a@example.cn", ""},
      {"javascript:alert(1)", ""},
      {"/usr/bin/xterm", ""},
      {"--help", ""},
      {"shop.example.cn", ""},
      {"", ""},
  };
  for (const auto& [link, expected] : cases) EXPECT_EQ(PromoLink(link), expected) << link;
}

TEST(PromoRules, CountdownShowsDaysHoursMinutesAndSecondsNegativeBelowZero) {
  // 505584 seconds are 5 days (432000), 20 hours (72000), 26 minutes (1560) and 24 seconds. Below
  // zero the division cuts towards zero and each part that is not zero carries its own sign, so
  // -61 gives -1 minute and -1 second. Hours, minutes and seconds are filled to two places, which
  // a sign and one digit already take up. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int.
  const std::pair<int, const char*> cases[] = {
      {505584, "剩余5天20小时26分24杪"},      {425400, "剩余4天22小时10分00杪"},
      {392256, "剩余4天12小时57分36杪"},      {346656, "剩余4天00小时17分36杪"},
      {505583, "剩余5天20小时26分23杪"},      {0, "剩余0天00小时00分00杪"},
      {-1, "剩余0天00小时00分-1杪"},          {-59, "剩余0天00小时00分-59杪"},
      {-61, "剩余0天00小时-1分-1杪"},         {-90061, "剩余-1天-1小时-1分-1杪"},
      {2147483647, "剩余24855天03小时14分07杪"}, {-2147483647 - 1, "剩余-24855天-3小时-14分-8杪"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatCountdown(seconds), text) << seconds;
}

class PromoPanelTest : public ClientAppTest {
 protected:
  // The folder must exist before a test writes pictures into it, since opening a file for writing
  // does not create its folder.
  PromoPanelTest() { std::filesystem::create_directories(folder_ / "buy"); }

  // The picture `name` (GBK, as buy.xml names it) in the folder "buy".
  QString Buy(const std::string& name) const {
    // The folder path and the picture name are converted separately, because the name is in GBK
    // and the path is not.
    return QString::fromStdString((folder_ / "buy").string()) + QLatin1Char('/') + GbkToQString(name);
  }
  // The panel takes its pictures from the files present when it opens, so tests write "buy.xml"
  // and the pictures first. The caller owns the page.
  std::unique_ptr<CDlgBuy> OpenPanel() {
    auto page = std::make_unique<CDlgBuy>();
    page->Create(CDlgBuy::IDD, nullptr);
    page->show();
    return page;
  }
  // The key is x and y joined, "2020" for 20, 20. The panel keeps ownership of the picture, and an
  // unknown key gives null.
  CPictureEx* Picture(CDlgBuy& page, const std::string& key) {
    const auto it = page.Pictures().find(key);
    return it == page.Pictures().end() ? nullptr : it->second.get();
  }
};

TEST_F(PromoPanelTest, PicturesComeFromBuyXmlAndOpenOnlyTheirWebLinks) {
  WriteJpeg(Buy("card.jpg"), QSize(300, 90), QColor(230, 90, 40));
  WriteJpeg(Buy("wide.jpg"), QSize(240, 60), QColor(60, 140, 220));
  WriteJpeg(Buy("优惠.jpg"), QSize(120, 60), QColor(90, 180, 90));
  // Two frames, each filling one half of the canvas, so that there is an animation to play and
  // IsPlaying can be checked below.
  GifBuilder gif(120, 40, TestPalette());
  gif.Control(20, 1).Image(0, 0, 60, 40, Solid(60, 40, 1));
  gif.Control(20, 1).Image(60, 0, 60, 40, Solid(60, 40, 3));
  WriteBytes(folder_ / "buy" / "gift.gif", gif.Bytes());
  WriteBytes(folder_ / "secret.jpg", "not inside buy/");
  // Eight elements but seven pictures: the seventh repeats position 20, 20 and loses to
  // "card.jpg". The three dx values "417", "0417" and "417 " differ only as texts, which shows
  // that dx is compared as text and not as a number.
  WriteBytes(folder_ / "buy.xml",
             "<mod link=\"http://127.0.0.1:9080/promo/card\" x=\"20\" y=\"20\">card.jpg</mod>\n"
             "<mod link=\"https://127.0.0.1:9443/promo/gift\" x=\"20\" y=\"130\">gift.gif</mod>\n"
             "<mod link=\"file:///etc/passwd\" x=\"20\" y=\"190\" dx=\"417\">wide.jpg</mod>\n"
             "<mod link=\"http://a/b\" x=\"20\" y=\"270\" dx=\"0417\">wide.jpg</mod>\n"
             "<mod link=\"http://a/b\" x=\"20\" y=\"350\" dx=\"417 \">wide.jpg</mod>\n"
             "<mod link=\"http://127.0.0.1:9080/promo/sale\" x=\"20\" y=\"430\">优惠.jpg</mod>\n"
             "<mod link=\"http://a/dup\" x=\"20\" y=\"20\">wide.jpg</mod>\n"
             "<mod link=\"http://a/up\" x=\"300\" y=\"430\">../secret.jpg</mod>\n");
  const auto page = OpenPanel();

  std::vector<std::string> keys;
  for (const auto& [key, picture] : page->Pictures()) keys.push_back(key);
  // The map runs in text order, not in order of position: "20130" and "20190" come before "2020"
  // because their third character is smaller.
  EXPECT_EQ(keys, (std::vector<std::string>{"20130", "20190", "2020", "20270", "20350", "20430", "300430"}));
  struct Expect {
    const char* key;
    QPoint at;
    QSize size;
  };
  // The file gives no sizes, so each width and height here is that of the picture itself.
  const Expect shown[] = {
      {"2020", {20, 20}, {300, 90}},   {"20130", {20, 130}, {120, 40}}, {"20190", {20, 190}, {240, 60}},
      {"20270", {20, 270}, {240, 60}}, {"20350", {20, 350}, {240, 60}}, {"20430", {20, 430}, {120, 60}},
  };
  for (const Expect& e : shown) {
    CPictureEx* picture = Picture(*page, e.key);
    ASSERT_NE(picture, nullptr) << e.key;
    EXPECT_EQ(picture->parentWidget(), page.get());
    EXPECT_EQ(picture->geometry(), QRect(e.at, e.size)) << e.key;
    EXPECT_TRUE(picture->IsInitialised()) << e.key;
    EXPECT_TRUE(picture->isVisible()) << e.key;
  }
  EXPECT_TRUE(Picture(*page, "20130")->IsPlaying());
  // A name that leaves the folder gives an empty picture at its place.
  EXPECT_FALSE(Picture(*page, "300430")->IsInitialised());
  EXPECT_EQ(Picture(*page, "300430")->pos(), QPoint(300, 430));

  // Only dx "417" takes the top-left strip of 200 x 15 out of the window.
  const QRegion strip = Picture(*page, "20190")->mask();
  // The strip covers x 0 to 199 and y 0 to 14. These points are its first and last pixels and the
  // nearest ones outside it to the right and below.
  EXPECT_FALSE(strip.contains(QPoint(0, 0)));
  EXPECT_FALSE(strip.contains(QPoint(199, 14)));
  EXPECT_TRUE(strip.contains(QPoint(200, 0)));
  EXPECT_TRUE(strip.contains(QPoint(0, 15)));
  // An empty mask means that none was set, so the whole picture stays visible.
  EXPECT_TRUE(Picture(*page, "20270")->mask().isEmpty());
  EXPECT_TRUE(Picture(*page, "20350")->mask().isEmpty());
  SaveClientShot(*page, "promotion-panel");

  // Clicks two pictures in turn; the addresses must arrive in the same order, each from its own
  // element.
  QTest::mouseClick(Picture(*page, "2020"), Qt::LeftButton);
  QTest::mouseClick(Picture(*page, "20430"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(opened_, (std::vector<QString>{QStringLiteral("http://127.0.0.1:9080/promo/card"),
                                           QStringLiteral("http://127.0.0.1:9080/promo/sale")}));
  EXPECT_TRUE(boxes_.empty());
  // A link that is no web address opens nothing and fails as the picture
  // control's links fail.
  QTest::mouseClick(Picture(*page, "20190"), Qt::LeftButton, {}, QPoint(220, 40));
  // Still the two addresses from before; the refused link shows up only as a message.
  EXPECT_EQ(opened_.size(), 2u);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("提供的超级链接或者指定的文件无法执行")});
}

TEST_F(PromoPanelTest, MissingOrBrokenFileLeavesThePanelWithoutPicturesOrMessages) {
  // The cast is needed because all items of the braced list must have one type, and nullptr alone
  // is not a const char*. The second text breaks off after a complete element.
  for (const char* xml : {static_cast<const char*>(nullptr), "<mod x=\"1\" y=\"1\">a.jpg</mod><mod"}) {
    std::filesystem::remove(folder_ / "buy.xml");
    if (xml) WriteBytes(folder_ / "buy.xml", xml);
    const auto page = OpenPanel();
    EXPECT_TRUE(page->Pictures().empty());
    // Looks through the child widgets as well, so that a picture created but left out of the map
    // would be found.
    for (QWidget* child : page->findChildren<QWidget*>()) EXPECT_EQ(dynamic_cast<CPictureEx*>(child), nullptr);
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(PromoPanelTest, CountdownsStartFromTheirValuesAndGoOnBelowZeroEverySecond) {
  const auto page = OpenPanel();
  // The page's timers are found by object name, here "timer" and the number 7.
  auto* timer = page->findChild<QTimer*>(QStringLiteral("timer7"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  const char* first[] = {"剩余5天20小时26分24杪", "剩余4天22小时10分00杪", "剩余4天12小时57分36杪",
                         "剩余4天00小时17分36杪"};
  // The four lines stand 95 pixels apart in one column.
  const int rows[] = {261, 356, 451, 546};
  for (int i = 0; i < CDlgBuy::kCountdowns; ++i) {
    EXPECT_EQ(page->CountdownLine(i).text(), GbkToQString(first[i])) << i;
    EXPECT_EQ(page->CountdownLine(i).pos(), QPoint(437, rows[i])) << i;
  }
  SaveClientShot(*page, "promotion-panel-countdowns");

  // Calling the handler directly takes one second off every line without waiting for the timer.
  page->OnTimer(CDlgBuy::IDT_COUNTDOWN);
  EXPECT_EQ(page->CountdownLine(0).text(), GbkToQString("剩余5天20小时26分23杪"));
  EXPECT_EQ(page->CountdownLine(3).text(), GbkToQString("剩余4天00小时17分35杪"));
  // The real timer counts too.
  ASSERT_TRUE(testing_support::WaitUntilEq([&] { return page->CountdownLine(3).text(); },
                                           GbkToQString("剩余4天00小时17分34杪"), "a second passes"));
  // A foreign timer number must leave the countdown alone, so the text stays at 34 seconds.
  page->OnTimer(99);  // not the countdown's timer
  EXPECT_EQ(page->CountdownLine(3).text(), GbkToQString("剩余4天00小时17分34杪"));
}

TEST_F(PromoPanelTest, BindPageShowsTwoButtonsThatDoNothing) {
  CDlgBindDevice page;
  page.Create(CDlgBindDevice::IDD, nullptr);
  page.show();
  const std::pair<int, QRect> buttons[] = {{CDlgBindDevice::IDC_GET_ID, QRect(40, 100, 120, 36)},
                                           {CDlgBindDevice::IDC_BIND, QRect(40, 160, 120, 36)}};
  for (const auto& [id, geometry] : buttons) {
    // The dynamic cast checks that the item really is a picture button. The second loop relies on
    // this and casts without a check.
    auto* button = dynamic_cast<CGdipButton*>(GetDlgItem(&page, id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->geometry(), geometry) << id;
    EXPECT_TRUE(button->HasStdImage()) << id;
    EXPECT_TRUE(button->isVisible()) << id;
  }
  SaveClientShot(page, "bind-terminal-page");
  for (const auto& [id, geometry] : buttons) {
    int clicks = 0;
    auto* button = static_cast<CGdipButton*>(GetDlgItem(&page, id));
    // The counter proves that the click reaches the button, so the missing effects below are not
    // due to a button that takes no clicks.
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << id;
  }
  // Nothing may follow from the clicks: no message, no opened link, no dialog, and the page stays
  // open.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(page.isVisible());
}

}  // namespace
