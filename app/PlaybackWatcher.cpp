#include "app/PlaybackWatcher.h"

#include "app/AppLog.h"
#include "app/PlaybackBridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPlaybackResources()
{
    Q_INIT_RESOURCE(playback);
}

namespace korvani {

namespace {

// The script and the channel live in a world of their own. A page's scripts
// run in the main world: they share the DOM with ours but cannot see its
// variables, and the channel's transport (qt.webChannelTransport) exists only
// in the world the channel is set for, so a page cannot call the bridge.
constexpr quint32 kWatchWorld = QWebEngineScript::ApplicationWorld;

const QString kScriptName = QStringLiteral("korvani-playback-watch");

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPanes) << "missing resource" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

PlaybackWatcher::PlaybackWatcher(QWebEnginePage* page) : QObject(page), m_page(page)
{
    initPlaybackResources();
    m_bridge = new PlaybackBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("korvaniPlayback"), m_bridge);
    page->setWebChannel(m_channel, kWatchWorld);

    QWebEngineScript script;
    script.setName(kScriptName);
    script.setWorldId(kWatchWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                         readResource(QStringLiteral(":/player/PlaybackWatch.js")));
    page->scripts().insert(script);

    connect(m_bridge, &PlaybackBridge::progressed, this, &PlaybackWatcher::progressed);
    connect(m_bridge, &PlaybackBridge::endedAt, this, &PlaybackWatcher::ended);
    connect(m_bridge, &PlaybackBridge::stateReported, this, &PlaybackWatcher::stateReported);
}

PlaybackWatcher::~PlaybackWatcher()
{
    if (m_page) {
        m_page->setWebChannel(nullptr, kWatchWorld);
        for (const QWebEngineScript& script : m_page->scripts().find(kScriptName))
            m_page->scripts().remove(script);
    }
}

void PlaybackWatcher::setResumePosition(qint64 positionMs)
{
    m_bridge->setResumeSeconds(positionMs > 0 ? positionMs / 1000.0 : 0);
}

void PlaybackWatcher::command(const VideoCommand& command)
{
    m_bridge->send(command);
}

qint64 PlaybackWatcher::resumePosition() const
{
    return qRound64(m_bridge->resumeSeconds() * 1000);
}

} // namespace korvani
