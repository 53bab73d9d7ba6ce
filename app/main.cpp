#include "app/Unit1.h"
#include "common/Constants.h"
#include "platform/ChineseTranslations.h"
#include "platform/HelpAndVersion.h"
#include "platform/QuietChromium.h"
#include "platform/QuitOnSignal.h"
#include "platform/StyleManager.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = korvani::AnswerHelpOrVersion(argc, argv))
        return *answered;
    korvani::QuietChromium();
    QApplication app(argc, argv);
    korvani::QuitOnSignal quitOnSignal;
    QApplication::setApplicationName(korvani::kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("korvani"));
    korvani::InstallChineseTranslations();
    korvani::TrySetStyle(korvani::kStyleName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvani.svg")));
    korvani::TForm1 Form1;
    Form1.show();
    return korvani::QuitOnSignal::exec();
}
