#pragma once
// The shared input checks with their message boxes (rules in InputRules.h):
// each shows its message and returns false, or returns true silently. Texts
// are GBK. UI thread.
#include <map>
#include <string>

class QComboBox;

bool CheckPassword(const std::string& text);
bool CheckNewPassword(const std::string& text);
bool CheckPostcode(const std::string& text);
bool CheckNotAllBlank(const std::string& text, const std::string& label);
bool CheckPhoneNumber(const std::string& text);
// A mobile number of 11 bytes starting with "1"; `label` names the field.
bool CheckMobile(const std::string& text, const std::string& label);

// Adds every key of `map` to the combo box in key order, then lets the
// drop-down show the item count's rows, at most 10.
void FillComboFromMap(QComboBox& combo, const std::map<std::string, std::string>& map);
// Lets the drop-down show `rows` rows.
void SetComboDropHeight(QComboBox& combo, int rows);
