#include "platform/StyleManager.h"

#include "platform/MessageBoxes.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace korvani {
namespace {

const QString kStyleNotFoundMessage = QStringLiteral("Style '%1' not found");

} // namespace

bool trySetStyle(const QString& name)
{
    loadResources();
    QFile sheet(QStringLiteral(":/styles/%1.qss").arg(name));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessageBoxes::showStyleError(kStyleNotFoundMessage.arg(name));
        return false;
    }
    // The sheet is written over Fusion, which looks the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

} // namespace korvani
