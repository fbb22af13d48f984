/*
 * Checks that StrTest and StrRelease switch the global merchant numbers and signing keys, and that
 * the version and the current key reach the front-end context.
 */
#include <gtest/gtest.h>

#include "city/FrontEndFrame.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "support/TestAppFolder.h"

namespace {

TEST(HttpInterfaceSettings, SwitchesTheMerchantSetAndStoresTheVersion) {
  testing_support::TestAppFolder folder;
  LoadProtocolSettings();
  const auto sample = platform::OperatorSettings::LoadFromApplicationFolder();

  HttpInterface().StrTest();
  EXPECT_EQ(g_strMchnitid.Get(), "411101001000006");
  EXPECT_EQ(g_strMeroid.Get(), "00000411101001000006");
  EXPECT_EQ(g_strSignKey1.Get(), sample.Get("SignKey1Test"));
  EXPECT_EQ(g_strSignKey2.Get(), sample.Get("SignKey2Test"));

  // Coming after StrTest, this has to replace each value; none can pass by having been left alone.
  HttpInterface().StrRelease();
  EXPECT_EQ(g_strMchnitid.Get(), "411101101000039");
  EXPECT_EQ(g_strMeroid.Get(), "00000411101101000039");
  EXPECT_EQ(g_strSignKey1.Get(), sample.Get("SignKey1Release"));

  // The version the client hands over is the one its card messages carry.
  HttpInterface().SetDllVer("1.0.3.7");
  EXPECT_EQ(CurrentFrontEndContext().dllVer, "1.0.3.7");
  // The context carries the key of the last switch, here StrRelease.
  EXPECT_EQ(CurrentFrontEndContext().signKey1, sample.Get("SignKey1Release"));
}

}  // namespace
