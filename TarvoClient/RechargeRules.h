#pragma once
// The recharge page's rules as plain functions: the amount typed, the limits
// on the card read, and the value texts of the page and the load dialog.
// Texts are GBK; each check returns the message to show, or an empty text
// when the input passes.
#include <string>
#include <string_view>

// Shenzhen cards are read and loaded by the front-end's scripts, through
// exports of their own.
bool IsShenZhenCity(const std::string& cityName);

// The amount as the C library's integer conversion reads it: leading blanks
// and one sign taken, reading stops at the first non-digit, no digits give 0.
int ParseRechargeAmount(std::string_view text);

// Before the card is read: an amount of 0 or below (an empty edit included),
// then the multiple of 50 for a Shenzhen card, then the multiple of 10.
std::string RechargeAmountProblem(const std::string& cityName, int amount);

// After the card is read, on its balance and the amount in yuan. Sums and
// balances are compared in whole cents; equality passes.
std::string RechargeLimitProblem(const std::string& cityName, double balance, double amount);

// "%.2f元".
std::string FormatYuan(double value);
// "%.2f" (the balance of the balance query).
std::string FormatBalance(double value);
