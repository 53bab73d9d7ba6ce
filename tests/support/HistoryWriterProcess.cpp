// Records positions as fast as the event loop turns and prints each sequence
// number the history reports written, until it is killed.
//   tst_history_writer FILE
// Change n sets code "c<n % 100>" to position n.

#include "history/History.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    korvani::History history(QString::fromLocal8Bit(argv[1]));
    if (!history.available())
        return 3;
    QObject::connect(&history, &korvani::History::written, [](quint64 throughBatch) {
        std::printf("done %llu\n", static_cast<unsigned long long>(throughBatch));
        std::fflush(stdout);
    });
    quint64 n = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        ++n;
        history.recordPosition(QStringLiteral("c%1").arg(n % 100), static_cast<qint64>(n), 1000000);
    });
    writer.start(0);
    return app.exec();
}
