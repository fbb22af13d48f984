/*
 * Joins the plain rules to the screen: a rule returns its complaint as text, and one helper shows
 * that text or lets an empty one pass. The combo box helpers also keep the drop-down height within
 * bounds.
 */
#include "InputChecks.h"

#include <QComboBox>

#include "AccountRules.h"
#include "InputRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"

namespace {

bool Passes(const std::string& problem) {
  if (problem.empty()) return true;
  ClientMessageBox(nullptr, GbkToQString(problem));
  return false;
}

}  // namespace

bool CheckPassword(const std::string& text) { return Passes(PasswordProblem(text)); }
bool CheckNewPassword(const std::string& text) { return Passes(NewPasswordProblem(text)); }
bool CheckPostcode(const std::string& text) { return Passes(PostcodeProblem(text)); }
bool CheckNotAllBlank(const std::string& text, const std::string& label) {
  return Passes(AllBlankProblem(text, label));
}
bool CheckPhoneNumber(const std::string& text) { return Passes(PhoneNumberProblem(text)); }
bool CheckMobile(const std::string& text, const std::string& label) { return Passes(MobileProblem(text, label)); }

void FillComboFromMap(QComboBox& combo, const std::map<std::string, std::string>& map) {
  for (const auto& entry : map) combo.addItem(GbkToQString(entry.first));
  // Counts the rows in the box, including those it held before: 3 items show 3 rows, 25 show 10.
  // An empty box passes 0, which SetComboDropHeight raises to 1.
  SetComboDropHeight(combo, combo.count() <= 10 ? combo.count() : 10);
}

void SetComboDropHeight(QComboBox& combo, int rows) { combo.setMaxVisibleItems(rows < 1 ? 1 : rows); }
