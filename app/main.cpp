#include "app/HandOverRoutes.h"
#include "app/MainWindow.h"
#include "app/pages/PaneProfile.h"
#include "app/pages/PaneRendering.h"
#include "common/Product.h"
#include "handover/RunningWindowServer.h"
#include "handover/WindowClaim.h"
#include "handover/HelpAndVersion.h"
#include "mpris/MprisService.h"
#include "platform/ChineseTranslations.h"
#include "platform/ChromiumFeatures.h"
#include "platform/HandOverQueue.h"
#include "platform/QuietChromium.h"
#include "platform/QuitOnSignal.h"
#include "platform/StyleManager.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = korvani::answerHelpOrVersion(argc, argv))
        return *answered;
    // Before Qt WebEngine starts: a second launch only hands its address over.
    korvani::WindowClaim claim = korvani::claimWindowOrHandOver(korvani::rawArguments(argc, argv));
    if (claim.handedOver) {
        if (!claim.refusal.isEmpty())
            std::fprintf(stderr, "korvani: %s\n", qUtf8Printable(claim.refusal));
        return claim.refusal.isEmpty() ? 0 : 1;
    }
    korvani::raiseOpenFileLimit();
    korvani::quietChromium();
    korvani::switchOffChromiumMediaPlayer();
    QApplication app(argc, argv);
    korvani::chooseRendererForPanes();
    korvani::RunningWindowServer handOvers(std::move(claim.lock));
    korvani::HandOverQueue handOverQueue;
    korvani::queueHandOvers(handOvers, handOverQueue);
    korvani::QuitOnSignal quitOnSignal;
    QApplication::setApplicationName(korvani::kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("korvani"));
    korvani::installChineseTranslations();
    korvani::trySetStyle(QStringLiteral("Auric"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvani.svg")));
    // Runs after the window (and its panes) are gone, before the application:
    // the profile writes its cookies to disk on every way out.
    const auto releaseProfile = qScopeGuard(&korvani::releasePaneProfile);
    korvani::MainWindow window;
    korvani::WindowActivation activation(&window);
    korvani::routeHandOvers(handOvers, handOverQueue, window, activation);
    // The desktop's media controls, while the window runs.
    korvani::MprisService mediaControls(window.session());
    QObject::connect(&mediaControls, &korvani::MprisService::raiseRequested, &window,
                     [&activation] { activation.bringToFront(); });
    QObject::connect(&mediaControls, &korvani::MprisService::quitRequested, &window, &QWidget::close);
    QObject::connect(&mediaControls, &korvani::MprisService::addressOffered, &handOverQueue,
                     &korvani::HandOverQueue::take);
    // What the fetch thread has already brought (the update page, the
    // album) reaches its steps now, so that their navigations go out before
    // the window shows; nothing waits for a fetch still under way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    window.show();
    // The session bus's connection waits until the window is on the screen.
    QTimer::singleShot(0, &mediaControls, [&mediaControls] { mediaControls.registerOn(QDBusConnection::sessionBus()); });
    return korvani::QuitOnSignal::exec();
}
