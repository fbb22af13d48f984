// The yardstick of the client's start-up: a plain Qt dialog of a given size,
// started the way the client is; with --text, the dialog also shows a line
// of the login window's captions in the client's font, so that fontconfig
// and the font are read as the client reads them.
//
//   PlainDialog <width> <height> [--text]
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.resize(argc > 2 ? std::atoi(argv[1]) : 400, argc > 2 ? std::atoi(argv[2]) : 300);
  if (argc > 3) {
    // UTF-16 literals: narrow ones are GBK in this build.
    auto* label = new QLabel(QString::fromUtf16(u"登录 注册 关于我们 联系我们 在线注册 找回密码"), &dialog);
    label->setFont(QFont(QString::fromUtf16(u"微软雅黑"), 12));
    label->move(20, 20);
  }
  dialog.show();
  return application.exec();
}
