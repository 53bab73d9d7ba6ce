#include "WindowFixture.h"

#include "platform/CommandLine.h"
#include "ui_Unit1.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QSignalSpy>
#include <QWebEngineView>

namespace korvani::test {

WindowFixture::WindowFixture() = default;
WindowFixture::~WindowFixture() = default;

void WindowFixture::prepareSite()
{
    ServeSampleSite();
    m_boxes = std::make_unique<BoxRecorder>();
}

void WindowFixture::showWindow(const QStringList& arguments)
{
    if (!m_boxes)
        m_boxes = std::make_unique<BoxRecorder>();
    ArgumentsGuard commandLine(arguments);
    m_form = std::make_unique<TForm1>();
    QSignalSpy ended(m_form.get(), &TForm1::showTasksEnded);
    m_visibleWhenShowTasksEnded = false;
    connect(m_form.get(), &TForm1::showTasksEnded, this, [this] { m_visibleWhenShowTasksEnded = m_form->isVisible(); });
    m_form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
}

void WindowFixture::openWindow()
{
    showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_boxes->boxes.clear();
    SharedServer().clearRequests();
}

void WindowFixture::closeWindow()
{
    m_form.reset();
    m_probe.reset();
    m_boxes.reset();
}

void WindowFixture::load(const QString& address)
{
    ui().Edit1->setText(address);
    QSignalSpy ended(m_form.get(), &TForm1::loadEnded);
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
}

QStringList WindowFixture::listTitles()
{
    QStringList titles;
    for (int i = 0; i < listRowCount(); ++i)
        titles << listText(i);
    return titles;
}

int WindowFixture::listRowCount()
{
    return ui().ListView1->model()->rowCount();
}

QString WindowFixture::listText(int row, int column)
{
    return listIndex(row).siblingAtColumn(column).data().toString();
}

QModelIndex WindowFixture::listIndex(int row)
{
    return ui().ListView1->model()->index(row, 0);
}

QRect WindowFixture::listRowRect(int row)
{
    return ui().ListView1->visualRect(listIndex(row));
}

QList<int> WindowFixture::selectedListRows()
{
    QList<int> rows;
    for (const QModelIndex& index : ui().ListView1->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void WindowFixture::selectListRow(int row)
{
    ui().ListView1->setCurrentIndex(listIndex(row));
}

void WindowFixture::awaitSentinel()
{
    if (!m_probe)
        m_probe = std::make_unique<QWebEngineView>();
    const QString sentinel = QStringLiteral("http://sentinel.example/%1").arg(++m_sentinels);
    m_probe->load(QUrl(sentinel));
    QTRY_VERIFY(!SharedServer().requestsFor(sentinel).isEmpty());
}

} // namespace korvani::test
