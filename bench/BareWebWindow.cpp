// korvani-bare-window URL [URL]: the yardstick of the cold-start benchmark.
// One plain top-level window, the size of Korvani's, holding one web view per
// address (the second one a strip as high as the advert strip), each
// navigating straight to its address. Nothing else: no profile of its own, no
// translations, no style, no hand-over socket. The panes' renderer is chosen
// by the program's own function, so both draw the same way.

#include "app/pages/PaneRendering.h"

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>

namespace {

// Korvani's window and advert strip, as its form lays them out.
constexpr QSize kWindowSize(798, 503);
constexpr int kStripHeight = 75;

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList addresses = QApplication::arguments().mid(1);
    if (addresses.isEmpty() || addresses.size() > 2) {
        std::fputs("usage: korvani-bare-window URL [URL]\n", stderr);
        return 2;
    }
    korvani::chooseRendererForPanes();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        auto* view = new QWebEngineView(&window);
        if (i > 0)
            view->setFixedHeight(kStripHeight);
        layout->addWidget(view, i == 0 ? 1 : 0);
        view->load(QUrl(addresses.at(i)));
    }
    window.resize(kWindowSize);
    window.show();
    return QApplication::exec();
}
