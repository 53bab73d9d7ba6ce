#include "app/pages/PaneProfile.h"
#include "program/HistoryCommand.h"
#include "program/Program.h"
#include "program/ProgramSetup.h"
#include "handover/HelpAndVersion.h"
#include "handover/WindowClaim.h"
#include "platform/QuitOnSignal.h"

#include <QApplication>
#include <QScopeGuard>

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = korvani::answerHelpOrVersion(argc, argv))
        return *answered;
    if (const std::optional<int> answered = korvani::answerHistoryCommand(argc, argv))
        return *answered;
    // Only the window needs the web engine, and with it the sandbox setting.
    if (const std::optional<int> refused = korvani::refuseRootWithoutSandboxSetting())
        return *refused;
    // Before Qt WebEngine starts: a second launch only hands its address over.
    korvani::WindowClaim claim = korvani::claimWindowOrHandOver(korvani::rawArguments(argc, argv));
    if (claim.handedOver)
        return korvani::finishHandOver(*claim.handedOver);
    korvani::prepareProcess();
    QApplication app(argc, argv);
    korvani::prepareApplication();
    korvani::QuitOnSignal quitOnSignal;
    // Runs after the program's panes are gone, before the application: the
    // profile writes its cookies to disk on every way out.
    const auto releaseProfile = qScopeGuard(&korvani::releasePaneProfile);
    korvani::Program program(std::move(claim.lock));
    program.show();
    return korvani::QuitOnSignal::exec();
}
