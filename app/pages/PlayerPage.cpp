/*
 * Refuses every new window and, while m_silent is set, answers the page's dialogs without calling
 * WebPage. The flag is read at each request, so a change takes effect from the next dialog on.
 */
#include "app/pages/PlayerPage.h"

#include "app/AppLog.h"

#include <QWebEngineNewWindowRequest>

namespace korvani {

PlayerPage::PlayerPage(QObject* parent) : WebPage(parent)
{
    setObjectName(QStringLiteral("PlayerPage"));
    // Not calling openIn() refuses the window.
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        qCDebug(lcPanes) << "player page refused a window for" << request.requestedUrl();
    });
}

void PlayerPage::javaScriptAlert(const QUrl& origin, const QString& message)
{
    if (!m_silent)
        WebPage::javaScriptAlert(origin, message);
}

bool PlayerPage::javaScriptConfirm(const QUrl& origin, const QString& message)
{
    // Silent means false, the same answer as a cancelled confirmation.
    return !m_silent && WebPage::javaScriptConfirm(origin, message);
}

bool PlayerPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                                  QString* result)
{
    // When silent, the prompt counts as cancelled and *result is left untouched.
    return !m_silent && WebPage::javaScriptPrompt(origin, message, defaultValue, result);
}

QStringList PlayerPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                    const QStringList& acceptedMimeTypes)
{
    // An empty list tells the page that no file was chosen.
    return m_silent ? QStringList() : WebPage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

} // namespace korvani
