/*
 * Sets up the process and then the application's look, and decides whether a start as root is
 * turned away with an exit code. prepareApplication needs an existing QApplication, because
 * applying the style uses it.
 */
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

#include <cstdio>

#include <unistd.h>

namespace korvani {

std::optional<int> refuseRootWithoutSandboxSetting()
{
    // Only the variable's presence counts, so even QTWEBENGINE_DISABLE_SANDBOX=0 lets root
    // through.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")))
        return std::nullopt;
    std::fputs("korvani: 以 root 运行时网页引擎的沙箱无法启动; 请以普通用户运行, 或设置 "
               "QTWEBENGINE_DISABLE_SANDBOX=1 (网页在没有沙箱的情况下运行)\n",
               stderr);
    return 1;
}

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
    // Also registers the compiled-in resources, so it comes before the icon is read from them. A
    // missing style does not stop the set-up.
    trySetStyle(QStringLiteral("Auric"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvani.svg")));
}

} // namespace korvani
