// city-load-child FOLDER PORT: runs the load path of one CPU card in the
// application folder FOLDER against the front-end at 127.0.0.1:PORT up to
// the delivery of the result, where the test kills it.
#include <cstdlib>
#include <string>

#include "CityTestValues.h"
#include "city/ResultRecord.h"
#include "platform/fs/AppFolder.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::OverrideApplicationFolder(argv[1]);
  city_test::ApplyClientSettings(platform::OperatorSettings::LoadFromApplicationFolder(),
                                 static_cast<std::uint16_t>(std::atoi(argv[2])));
  LibraryInit();
  CommCity& city = city_test::ReadyCard("青岛", true);
  city.DoLoad();
  // The card took the load and answered with its TAC.
  city.m_bWritten = 1;
  city.m_Tac = "5E6F7A8B";
  city.ConfirmResult();
  SendPendingResult(true);
  LibraryExit();
  return 0;
}
