// The yardstick of the client's start-up: a plain Qt dialog of a given size,
// started the way the client is.
//
//   PlainDialog <width> <height>
#include <QApplication>
#include <QDialog>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.resize(argc > 2 ? std::atoi(argv[1]) : 400, argc > 2 ? std::atoi(argv[2]) : 300);
  dialog.show();
  return application.exec();
}
