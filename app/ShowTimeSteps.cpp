#include "app/ShowTimeSteps.h"

#include "watch/EpisodeLoad.h"
#include "app/StartupSequence.h"
#include "app/BrowserPane.h"
#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "common/SystemError.h"
#include "handover/AddressArgument.h"
#include "platform/CommandLine.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "text/UpdateCheck.h"
#include "web/FetchAhead.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <memory>

#include <optional>

namespace korvani {
namespace {

const QString kUpdatePromptText = QStringLiteral("已经有新版本是否更新?");
const QString kUpdatePromptTitle = QStringLiteral("更新提示");

const QString kContextMenuKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");
const QString kContextMenuPageName = QStringLiteral("korvani.html");

// Runs `then` once `window` is on the screen (shown and exposed): from the
// event loop, now or when it is. Never if the window goes first.
class OnScreen final : public QObject {
public:
    static bool isOn(const QWidget* window)
    {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }

    static void then(QWidget* window, std::function<void()> then)
    {
        auto* watch = new OnScreen(window, std::move(then));
        watch->watchHandle();
        watch->check();
    }

private:
    OnScreen(QWidget* window, std::function<void()> then) : QObject(window), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            watchHandle(); // the window's QWindow exists from here on
        else if (event->type() == QEvent::Expose)
            QMetaObject::invokeMethod(this, &OnScreen::check, Qt::QueuedConnection);
        return false;
    }

    void watchHandle()
    {
        if (QWindow* handle = m_window->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    void check()
    {
        if (!m_then || !isOn(m_window))
            return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        QMetaObject::invokeMethod(m_window, then, Qt::QueuedConnection);
    }

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    std::function<void()> m_then;
};

// Shows what `failure` holds once the window is on the screen, then ends the
// sequence there, as a step that threw would.
void failOnScreen(const ShowTimeParts& parts, const StartupSequence::StepDone& done, std::exception_ptr failure)
{
    OnScreen::then(parts.window, [done, failure] {
        guarded([&] { std::rethrow_exception(failure); });
        done.stop();
    });
}

void checkForUpdate(StartupSequence& sequence, const ShowTimeParts& parts, const StartupSequence::StepDone& done)
{
    // Started while the window was built (fetchAheadOfShowTime); a start
    // again is a no-op.
    parts.updatePage->start(kUpdateInfoPage, kUpdatePageCharset);
    // The step may run before the window shows; a box it opens waits until
    // the window is on the screen, and what comes after waits for the box.
    parts.updatePage->take(
        [&sequence, parts, done](const QString& page) {
            std::optional<PublishedUpdate> offered;
            std::exception_ptr failure;
            try {
                if (PublishedUpdate published = readUpdatePage(page); offersUpdate(published, parts.version()))
                    offered = std::move(published);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                failOnScreen(parts, done, failure);
                return;
            }
            if (!offered) {
                done.next();
                return;
            }
            OnScreen::then(parts.window, [&sequence, parts, done, address = offered->address] {
                done.next([&] {
                    if (!MessageBoxes::askOkCancel(parts.window, kUpdatePromptText, kUpdatePromptTitle))
                        return;
                    openInBrowser(address);
                    // The remaining steps still run; the program ends after them.
                    sequence.closeWhenEnded();
                });
            });
        },
        [parts, done](const QString& message) {
            OnScreen::then(parts.window, [done, message] {
                handleException(SystemError(message));
                done.stop();
            });
        });
}

// The address the command line asks to load, if it asks for one.
std::optional<QString> commandLineAddress()
{
    const QStringList arguments = programArguments();
    // Exactly one argument counts; none, or two and more, means no address.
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
    // A refused address is a box at once: it waits for the window.
    if (checkAddress(*address) != AddressVerdict::Accepted && !OnScreen::isOn(parts.window)) {
        OnScreen::then(parts.window, [&sequence, parts, done] { loadCommandLineAddress(sequence, parts, done); });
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
    // The empty name writes the key's default value. Folder and page name are joined as they
    // stand, so the folder must bring its own trailing separator. If the key can't be opened, the
    // entry is left out quietly.
    if (registry.OpenKey(kContextMenuKey, true))
        registry.WriteString(QString(), programFolder() + kContextMenuPageName);
}

} // namespace

void fetchAheadOfShowTime(FetchAhead& updatePage, EpisodeLoad& load)
{
    // Uses the same page and charset as checkForUpdate(), which later takes this result.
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
    sequence.addStep(QStringLiteral("context-menu entry"), [parts](const StartupSequence::StepDone& done) {
        try {
            registerContextMenuEntry();
        } catch (...) {
            failOnScreen(parts, done, std::current_exception());
            return;
        }
        done.next();
    });
}

} // namespace korvani
