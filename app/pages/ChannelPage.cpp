#include "app/pages/ChannelPage.h"

#include "app/AppLog.h"

#include <QWebEngineNewWindowRequest>

namespace korvani {

ChannelPage::ChannelPage(QObject* parent) : WebPage(parent)
{
    setObjectName(QStringLiteral("ChannelPage"));
    // Not calling openIn() refuses the window: the window only decides what
    // to load instead.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (m_retired) {
            qCDebug(lcPanes) << "retired channel page refused a window for" << request.requestedUrl();
            return;
        }
        Q_EMIT windowRequested(request.requestedUrl());
    });
}

} // namespace korvani
