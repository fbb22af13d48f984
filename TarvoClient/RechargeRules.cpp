/*
 * Parses and checks a recharge in two stages, the typed amount first and the card's balance later,
 * and formats the money texts.
 */
#include "RechargeRules.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>

namespace {

constexpr const char* kShenZhen = "深圳";
constexpr const char* kShaoXing = "绍兴";

// Rounds instead of truncating: 0.29 * 100.0 lies just below 29 in binary and would otherwise lose
// a cent.
std::int64_t Cents(double yuan) { return std::llround(yuan * 100.0); }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

bool IsShenZhenCity(const std::string& cityName) { return cityName == kShenZhen; }

int ParseRechargeAmount(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication by ten far inside 64 bits;
    // "9999999999" ends as 2147483647.
    if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
  }
  return static_cast<int>(negative ? -value : value);
}

std::string RechargeAmountProblem(const std::string& cityName, int amount) {
  if (amount <= 0) return "请输入充值金额！";
  // Tested before the multiple of 10, so 30 is refused here for Shenzhen but passes for other
  // cities.
  if (IsShenZhenCity(cityName) && amount % 50 != 0) return "必须输入50的整数倍";
  if (amount % 10 != 0) return "必须输入10的整数倍";
  return {};
}

std::string RechargeLimitProblem(const std::string& cityName, double balance, double amount) {
  const std::int64_t sum = Cents(balance) + Cents(amount);
  // The lower city limit goes first: 495 + 10 yuan is 50500 cents, over 50000.
  if (cityName == kShaoXing && sum > 500 * 100) return "充值金额过大，超过卡内最大金额500元";
  if (sum > 1000 * 100) return "充值金额过大，超过卡内最大金额1000元";
  // A balance of exactly -5.00 passes, -5.01 does not.
  if (Cents(balance) < -5 * 100) return "卡内余额不足";
  return {};
}

std::string FormatYuan(double value) { return Format("%.2f元", value); }

std::string FormatBalance(double value) { return Format("%.2f", value); }
