/*
 * Holds what the window tests share in one process: a server that acts as proxy for every host,
 * the sample pages it serves, and a recorder that answers message boxes without a user.
 */
#include "WindowHarness.h"

#include "Fixtures.h"

#include "common/Hosts.h"
#include "common/Product.h"

#include <QEventLoop>
#include <QWidget>

#include <algorithm>

namespace korvani::test {

TestHttpServer& SharedServer()
{
    // Never deleted, so its threads serve until the process ends. The first call also sets the
    // proxy variables, so it belongs before the QApplication is created.
    static TestHttpServer* server = [] {
        auto* s = new TestHttpServer;
        s->becomeProxyForEverything();
        return s;
    }();
    return *server;
}

void PublishVersion(const QString& version)
{
    CannedResponse page;
    page.contentType = "text/html; charset=utf-8";
    // The "###" marks fence off the values: version 1.2 gives "###1.2###".
    page.body = QStringLiteral("<html><body><p>Korvani无广告播放器###%1###</p>"
                               "<p>Korvani无广告更新地址###http://www.trelvane.example/download.html###</p></body></html>")
                    .arg(version)
                    .toUtf8();
    SharedServer().setPage(kUpdateInfoPage, page);
}

CannedResponse GbkPage(const QString& text)
{
    CannedResponse page;
    page.contentType = "text/html; charset=gb2312";
    page.body = Gbk(text);
    return page;
}

void ServeSampleSite()
{
    SharedServer().clearPages();
    SharedServer().clearRequests();
    SharedServer().setPage(kSampleAlbum, GbkPage(AlbumPage(SampleEpisodes())));
    // Addresses without a fixed page get this plain page with status 200 in place of the server's
    // 404.
    SharedServer().setHandler([](const RecordedRequest&) {
        CannedResponse page;
        page.body = "<html><body>page</body></html>";
        return page;
    });
    PublishVersion(kVersion);
}

int VisibleWindowCount()
{
    const auto windows = QApplication::topLevelWidgets();
    return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible(); }));
}

BoxRecorder::BoxRecorder()
    : m_guard([this](const BoxRequest& request) {
          // Recorded before the loop below runs, so code running in that loop already sees the
          // box.
          boxes.append(request);
          if (runsEventLoop) {
              // Until everything posted before the box has run.
              QEventLoop loop;
              // The queued quit lines up behind events already posted, so those are delivered
              // first.
              QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
              loop.exec();
          }
          return MessageBoxes::isQuestion(request.kind) ? answerOk : true;
      })
{
}

} // namespace korvani::test
