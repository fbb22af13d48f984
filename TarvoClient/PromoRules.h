#pragma once
// The promotion panel's rules: its file "buy.xml", the links its pictures
// may open and the countdown text. Plain functions; texts are GBK.
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kBuyXmlFile = "buy.xml";

// One picture of "buy.xml": the element's text (a file in the folder "buy"),
// its attributes `link`, `x`, `y` and `dx`; a missing one is "".
struct BuyPicture {
  std::string file;
  std::string link;
  std::string x;
  std::string y;
  std::string dx;

  // The position key: the text of x immediately followed by that of y.
  std::string Key() const { return x + y; }
};

// The first top-level element named "mod" and every top-level element after
// it, whatever its name, in document order, one per position key (the first
// element of a key wins). A missing file or one that does not parse gives
// none.
std::vector<BuyPicture> ReadBuyXml(const std::filesystem::path& file);

// The link a promotion picture opens: `link` when it is an http or https
// address, else "" (the picture then opens nothing).
std::string PromoLink(const std::string& link);

// "剩余%d天%02d小时%02d分%02d杪" for `seconds` left: days, hours of the day,
// minutes and seconds, each part negative below zero.
std::string FormatCountdown(int seconds);
