/*
 * Checks how a city name becomes the current city object and what the rest of the card layer takes
 * from it. ChangeCityObject puts a new object into the global g_CurrentCity, of the class that
 * belongs to the name or a plain CommCity for an unknown one, and resets the socket timeout. Error
 * texts looked up later depend on that object. The fixture loads the library before each test and
 * unloads it afterwards, since the object exists only between LibraryInit and LibraryExit.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "city/CityChangChun.h"
#include "city/CityChongQing.h"
#include "city/CityHaErbin.h"
#include "city/CityNanChang.h"
#include "city/CityNingBo.h"
#include "city/CityQingDao.h"
#include "city/CityShaoXing.h"
#include "city/CityShenZhen.h"
#include "city/CityTaiZhou.h"
#include "city/CityXiaMen.h"
#include "city/CityZiGong.h"
#include "city/CityFactory.h"
#include "city/CityLibrary.h"
#include "city/CommCity.h"
#include "city/SocketComm.h"
#include "support/TestAppFolder.h"
#include "terminal/MyRunTimeError.h"

namespace {

class CityFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { LibraryInit(); }
  void TearDown() override { LibraryExit(); }
  // Constructed before SetUp and destroyed after TearDown, so the folder exists for as long as the
  // library is loaded.
  testing_support::TestAppFolder folder_;
};

struct CityRow {
  const char* name;
  // A reference, because type_info cannot be copied; typeid results live until the program ends.
  const std::type_info& type;
  const char* cityno;
  const char* yktno;
};

TEST_F(CityFactoryTest, MakesTheCityClassOfEachNameWithItsCodes) {
  const CityRow rows[] = {
      {"青岛", typeid(CityQingDao), "1532", "266000"},   {"重庆", typeid(CityChongQing), "1123", "400000"},
      {"南昌", typeid(CityNanChang), "1791", "330000"},  {"宁波", typeid(CityNingBo), "1574", "310000"},
      {"台州", typeid(CityTaiZhou), "1576", "318000"},   {"哈尔滨", typeid(CityHaErbin), "1451", "150000"},
      {"深圳", typeid(CityShenZhen), "1755", "518000"},  {"绍兴", typeid(CityShaoXing), "1575", "312000"},
      {"厦门", typeid(CityXiaMen), "1592", "361000"},    {"长春", typeid(CityChangChun), "1431", "130000"},
      {"自贡", typeid(CityZiGong), "1813", "643000"},
  };
  for (const CityRow& row : rows) {
    ChangeCityObject(row.name);
    ASSERT_TRUE(g_CurrentCity);
    // typeid applied to a reference to a polymorphic class gives the class of the object itself,
    // not CommCity.
    const CommCity& city = *g_CurrentCity;
    EXPECT_EQ(typeid(city), row.type) << row.cityno;
    EXPECT_EQ(city.m_Cityno, row.cityno);
    EXPECT_EQ(city.m_Yktno, row.yktno);
  }
}

TEST_F(CityFactoryTest, ComparesTheWholeGbkNameByteForByte) {
  // GBK bytes of 青岛 are C7E0 B5BA; a trailing blank, another city or the
  // UTF-8 form of the same name give the plain object.
  EXPECT_EQ(std::string("青岛"), std::string("\xC7\xE0\xB5\xBA"));
  for (const std::string& name : {std::string("北京"), std::string("青岛 "), std::string(" 青岛"),
                                 std::string("\xE9\x9D\x92\xE5\xB2\x9B"), std::string("青"), std::string()}) {
    ChangeCityObject(name);
    const CommCity& city = *g_CurrentCity;
    EXPECT_EQ(typeid(city), typeid(CommCity));
    EXPECT_TRUE(city.m_Cityno.empty());
    EXPECT_TRUE(city.m_Yktno.empty());
  }
}

TEST_F(CityFactoryTest, PlainObjectRefusesEveryCardReadWithUnsupportedCard) {
  ChangeCityObject("北京");
  CommCity& city = *g_CurrentCity;
  const std::string unsupported = "不支持的卡类型！！！";
  // True just for the expected text: a call that returns normally or throws another MyRunTimeError
  // text gives false, and an exception of another type fails the test.
  const auto refuses = [&](auto&& call) {
    try {
      call();
    } catch (const MyRunTimeError& e) {
      return std::string(e.what()) == unsupported;
    }
    return false;
  };
  EXPECT_TRUE(refuses([&] { city.ReadM1Card(); }));
  EXPECT_TRUE(refuses([&] { city.GetM1CardInfo(); }));
  EXPECT_TRUE(refuses([&] { city.GetCPUCardInfo(); }));
  EXPECT_TRUE(refuses([&] { city.CPULoad(); }));
  EXPECT_TRUE(refuses([&] { city.M1Load(); }));
  EXPECT_TRUE(refuses([&] { city.ReadTradeRecord(); }));
  EXPECT_TRUE(refuses([&] { city.SZExecuteScript(); }));
  EXPECT_TRUE(refuses([&] { city.GetM1Balance(); }));
  EXPECT_TRUE(refuses([&] { city.ReadCPUCardNo(); }));
}

TEST_F(CityFactoryTest, EveryChangeMakesAFreshObjectAndResetsTheTimeOut) {
  ChangeCityObject("宁波");
  // The pointer does not own the object and must not be used after the next ChangeCityObject,
  // which replaces it.
  CommCity* first = g_CurrentCity.get();
  first->m_CardNo = "31040000123456789012";
  first->m_OrderID = "20240229000000000042";
  first->m_bWritten = 1;
  // Any value other than 20 would do; it shows that the change sets the timeout back.
  g_SocketComm.m_nTimeOut = 7;

  ChangeCityObject("宁波");
  const CommCity& second = *g_CurrentCity;
  EXPECT_EQ(g_SocketComm.m_nTimeOut.load(), 20);
  EXPECT_EQ(second.m_Yktno, "310000");
  EXPECT_TRUE(second.m_CardNo.empty());
  EXPECT_TRUE(second.m_OrderID.empty());
  EXPECT_EQ(second.m_bWritten, 0);
}

TEST_F(CityFactoryTest, LoadStartsWithAPlainObjectAndUnloadReleasesIt) {
  ASSERT_TRUE(g_CurrentCity);
  EXPECT_EQ(typeid(*g_CurrentCity), typeid(CommCity));
  EXPECT_EQ(GetAppDir(), folder_.Path().string());
  LibraryExit();
  EXPECT_FALSE(g_CurrentCity);
  EXPECT_TRUE(GetAppDir().empty());
  // Loads the library again so that the LibraryExit in TearDown has its matching call.
  LibraryInit();
}

TEST_F(CityFactoryTest, ServerErrorTextsFollowTheCurrentCardSystem) {
  // 011005 reads differently for Shenzhen cards.
  ChangeCityObject("深圳");
  // The std::string argument selects the lookup by server answer code; an int would select the
  // numbered errors.
  EXPECT_STREQ(MyRunTimeError(std::string("011005")).what(), "卡片余额不足！");
  ChangeCityObject("厦门");
  EXPECT_STREQ(MyRunTimeError(std::string("011005")).what(), "卡片交易金额异常！！");
  EXPECT_STREQ(MyRunTimeError(std::string("011022")).what(), "黑卡,请联系通卡公司！");
}

}  // namespace
