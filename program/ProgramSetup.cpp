#include "program/ProgramSetup.h"

#include "app/pages/PaneRendering.h"
#include "common/Product.h"
#include "handover/RunningWindowServer.h"
#include "platform/ChineseTranslations.h"
#include "platform/ChromiumFeatures.h"
#include "platform/QuietChromium.h"
#include "platform/StyleManager.h"

#include <QApplication>
#include <QIcon>

namespace korvani {

void prepareProcess()
{
    raiseOpenFileLimit();
    quietChromium();
    switchOffChromiumMediaPlayer();
}

void prepareApplication()
{
    chooseRendererForPanes();
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("korvani"));
    installChineseTranslations();
    trySetStyle(QStringLiteral("Auric"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvani.svg")));
}

} // namespace korvani
