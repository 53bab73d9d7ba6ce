#include "app/Unit1.h"
#include "common/Constants.h"
#include "platform/QuitOnSignal.h"
#include "platform/StyleManager.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    korvani::QuitOnSignal quitOnSignal;
    QApplication::setApplicationName(korvani::kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("korvani"));
    korvani::TrySetStyle(korvani::kStyleName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvani.svg")));
    korvani::TForm1 Form1;
    Form1.show();
    return korvani::QuitOnSignal::exec();
}
