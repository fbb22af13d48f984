// City selection, the card manager's root folder and the display steps.
#include <sys/stat.h>

#include <typeinfo>

#include "Ambrix/CityChangChun.h"
#include "Ambrix/CityChongQing.h"
#include "Ambrix/CityHaErbin.h"
#include "Ambrix/CityManager.h"
#include "Ambrix/CityNanChang.h"
#include "Ambrix/CityNingBo.h"
#include "Ambrix/CityQingDao.h"
#include "Ambrix/CityShaoXing.h"
#include "Ambrix/CityShenZhen.h"
#include "Ambrix/CityXiaMen.h"
#include "Ambrix/CommCity.h"
#include "ControlTerminalFixture.h"
#include "SyntheticFirmware.h"

namespace {

using ambrix_test::ControlTerminalFixture;

// Adds nothing to the fixture. The display test makes its own terminal; the others work without
// one.
class CityObjectTest : public ControlTerminalFixture {};

// 15320 and 532 share digits with Qingdao's 1532, yet neither a longer nor a shorter code may
// match: they get the base class with empty fields, as does an empty code.
TEST_F(CityObjectTest, SelectionByTheWholeFourDigitCode) {
  const struct {
    const char* code;
    // Held by reference because type_info cannot be copied.
    const std::type_info& type;
    const char* cityno;
    const char* prefix;
  } cases[] = {
      {"1532", typeid(ambrix::CityQingDao), "1532", "2660"},
      {"1123", typeid(ambrix::CityChongQing), "1123", "4000"},
      {"1791", typeid(ambrix::CityNanChang), "1791", "3300"},
      {"1574", typeid(ambrix::CityNingBo), "1574", "3150"},
      {"1451", typeid(ambrix::CityHaErbin), "1451", "1500"},
      {"1755", typeid(ambrix::CityShenZhen), "1755", "5180"},
      {"1575", typeid(ambrix::CityShaoXing), "1575", "3120"},
      {"1592", typeid(ambrix::CityXiaMen), "1592", "3610"},
      {"1431", typeid(ambrix::CityChangChun), "1431", "1300"},
      {"1576", typeid(ambrix::CommCity), "", ""},  // a city of the desktop library only
      {"15320", typeid(ambrix::CommCity), "", ""},
      {"532", typeid(ambrix::CommCity), "", ""},
      {"", typeid(ambrix::CommCity), "", ""},
  };
  ambrix::CityManager manager;
  EXPECT_EQ(typeid(manager.Current()), typeid(ambrix::CommCity));
  for (const auto& c : cases) {
    // Marks the current object. The last four rows share one class, so the type alone would not
    // show that SelectCity replaced the object; the emptied card number does.
    manager.Current().m_CardNo = "left by the last call";
    manager.SelectCity(c.code);
    ambrix::CommCity& city = manager.Current();
    EXPECT_EQ(typeid(city), c.type) << c.code;
    EXPECT_EQ(city.m_Cityno, c.cityno) << c.code;
    EXPECT_EQ(city.m_CityPrefix, c.prefix) << c.code;
    EXPECT_EQ(city.m_CardNo, "") << "a fresh object for " << c.code;
  }
}

TEST_F(CityObjectTest, CardNumberOfTheShaoxingAndXiamenClassesIsTheServers) {
  for (const char* code : {"1532", "1123", "1791", "1574", "1451", "1755", "1575", "1592", "1431", "1576"}) {
    auto city = ambrix::MakeCity(code);
    // The two fields get different values so that the result tells which one GetCardNo returned.
    city->m_CardNo = "3150000012345678";
    city->m_OrderID1 = "00000000000000000042";
    const bool servers = std::string(code) == "1575" || std::string(code) == "1592";
    EXPECT_EQ(city->GetCardNo(), servers ? "00000000000000000042" : "3150000012345678") << code;
  }
}

TEST_F(CityObjectTest, RootFolderIsMadePrivateAndEndsWithASlash) {
  const std::string folder = (this->folder / "state" / "Ambrix").string();
  sim::AppendOperatorSettings(this->folder / "operator.xml", "<AmbrixResultFolder>" + folder +
                                                                 "</AmbrixResultFolder>");
  // Loaded before the manager exists, because its constructor already sets up the root: GetRoot is
  // checked next without a call of InitRoot.
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(this->folder / "operator.xml"));
  ambrix::CityManager manager;
  EXPECT_EQ(manager.GetRoot(), folder + "/");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder that cannot be made leaves the root as it was.
  sim::AppendOperatorSettings(this->folder / "operator.xml",
                              "<AmbrixResultFolder>" + (this->folder / "operator.xml" / "x").string() +
                                  "</AmbrixResultFolder>");
  // The new path runs through operator.xml, a plain file, so no directory can be created below it.
  // The old manager keeps its earlier root; a new one has none to keep.
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(this->folder / "operator.xml"));
  manager.InitRoot();
  EXPECT_EQ(manager.GetRoot(), folder + "/");
  ambrix::CityManager fresh;
  EXPECT_EQ(fresh.GetRoot(), "");
}

TEST_F(CityObjectTest, DisplayStepsShowTheCityObjectsValuesOnType4) {
  // Type 2 goes through the same steps and must send nothing.
  for (const char type : {'4', '2'}) {
    sim->SetIdentity({type, "130", "000012345678"});
    ambrix::PosTerminal& pos = MakeTerminal();
    ASSERT_EQ(pos.GetPosStatus(), 0);
    // Takes away the commands of GetPosStatus, which would otherwise head the list compared below.
    Sent();
    auto city = ambrix::MakeCity("1574");
    city->m_Blance = "00001234";
    city->m_Amt = "00005000";
    city->m_afterBlance = "-0000500";
    city->ShowBalanceBefore();
    city->ShowAmount();
    city->ShowBalanceAfter();
    // Six digits are shown: 00001234 goes out as 001234. A negative value has FF in front of its
    // last four digits, so -0000500 becomes FF0500.
    const std::vector<std::string> shown = {"BFDF000000", "BFDD000003001234", "BFDE000000",
                                            "BFDC000003005000", "BFDF000000", "BFDD000003FF0500"};
    EXPECT_EQ(Sent(), type == '4' ? shown : std::vector<std::string>{}) << "type " << type;
  }
}

}  // namespace
