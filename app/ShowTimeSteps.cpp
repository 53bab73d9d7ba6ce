#include "app/ShowTimeSteps.h"

#include "watch/EpisodeLoad.h"
#include "app/StartupSequence.h"
#include "app/BrowserPane.h"
#include "common/Hosts.h"
#include "common/SystemError.h"
#include "handover/AddressArgument.h"
#include "platform/CommandLine.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "text/UpdateCheck.h"
#include "web/FetchAhead.h"

#include <QPointer>

#include <memory>

#include <optional>

namespace korvani {
namespace {

const QString kUpdatePromptText = QStringLiteral("已经有新版本是否更新?");
const QString kUpdatePromptTitle = QStringLiteral("更新提示");

const QString kContextMenuKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");
const QString kContextMenuPageName = QStringLiteral("korvani.html");

void checkForUpdate(StartupSequence& sequence, const ShowTimeParts& parts, const StartupSequence::StepDone& done)
{
    // Started while the window was built (fetchAheadOfShowTime); a start
    // again is a no-op.
    parts.updatePage->start(kUpdateInfoPage, kUpdatePageCharset);
    parts.updatePage->take(
        [&sequence, parts, done](const QString& page) {
            done.next([&] {
                const PublishedUpdate published = readUpdatePage(page);
                if (!offersUpdate(published, parts.version()))
                    return;
                if (!MessageBoxes::askOkCancel(parts.window, kUpdatePromptText, kUpdatePromptTitle))
                    return;
                openInBrowser(published.address);
                // The remaining steps still run; the program ends after them.
                sequence.closeWhenEnded();
            });
        },
        [done](const QString& message) {
            handleException(SystemError(message));
            done.stop();
        });
}

// The address the command line asks to load, if it asks for one.
std::optional<QString> commandLineAddress()
{
    const QStringList arguments = programArguments();
    if (arguments.size() != 1)
        return std::nullopt;
    return addressFromArgument(arguments.first());
}

void loadCommandLineAddress(StartupSequence& sequence, const ShowTimeParts& parts,
                            const StartupSequence::StepDone& done)
{
    const std::optional<QString> address = commandLineAddress();
    if (!address) {
        done.next();
        return;
    }
    parts.loadAddress(*address);
    if (!parts.load->isRunning()) {
        done.next();
        return;
    }
    // A failed load ends the sequence here; a finished or cancelled one (a
    // newer load cancels it) lets it go on.
    parts.load->whenEnded([sequence = QPointer<StartupSequence>(&sequence), done](EpisodeLoad::Outcome outcome) {
        if (!sequence)
            return;
        if (outcome == EpisodeLoad::Outcome::Failed)
            done.stop();
        else
            done.next();
    });
}

void registerContextMenuEntry()
{
    TRegistry registry;
    if (registry.OpenKey(kContextMenuKey, true))
        registry.WriteString(QString(), programFolder() + kContextMenuPageName);
}

} // namespace

void fetchAheadOfShowTime(FetchAhead& updatePage, EpisodeLoad& load)
{
    updatePage.start(kUpdateInfoPage, kUpdatePageCharset);
    if (const std::optional<QString> address = commandLineAddress())
        load.fetchAhead(*address);
}

void addShowTimeSteps(StartupSequence& sequence, const ShowTimeParts& parts)
{
    // What was fetched ahead for a step the sequence did not reach is never shown.
    // Cut short before the command line's step (no network for the update
    // check), its address still waits in the box for 开始播放.
    auto commandLineReached = std::make_shared<bool>(false);
    QObject::connect(&sequence, &StartupSequence::ended, parts.load, [parts, commandLineReached] {
        parts.load->dropFetchAhead();
        if (*commandLineReached || !parts.showAddress)
            return;
        if (const std::optional<QString> address = commandLineAddress())
            parts.showAddress(*address);
    });
    sequence.addStep(QStringLiteral("update check"), [&sequence, parts](const StartupSequence::StepDone& done) {
        checkForUpdate(sequence, parts, done);
    });
    sequence.addStep(QStringLiteral("start pages"), [parts](const StartupSequence::StepDone& done) {
        parts.player->navigate(kStartPage);
        parts.advert->navigate(kAdvertPage);
        done.next();
    });
    sequence.addStep(QStringLiteral("command line"), [&sequence, parts, commandLineReached](
                                                         const StartupSequence::StepDone& done) {
        *commandLineReached = true;
        loadCommandLineAddress(sequence, parts, done);
    });
    sequence.addStep(QStringLiteral("silent player"), [parts](const StartupSequence::StepDone& done) {
        parts.player->setSilent(true);
        done.next();
    });
    sequence.addStep(QStringLiteral("context-menu entry"), [](const StartupSequence::StepDone& done) {
        registerContextMenuEntry();
        done.next();
    });
}

} // namespace korvani
