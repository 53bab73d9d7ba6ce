#pragma once

#include "app/pages/WebPage.h"

namespace korvani {

// The player pane's page: it opens no window at all, and once silent it
// opens no dialog of its own either (alerts, confirmations, prompts and file
// choosers are answered quietly).
class PlayerPage : public WebPage {
    Q_OBJECT
public:
    explicit PlayerPage(QObject* parent);

    void setSilent(bool silent) override { m_silent = silent; }
    bool silent() const override { return m_silent; }

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    bool m_silent = false;
};

} // namespace korvani
