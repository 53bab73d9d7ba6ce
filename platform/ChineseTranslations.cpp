#include "platform/ChineseTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace korvani {
namespace {

Q_LOGGING_CATEGORY(lcTranslations, "korvani.platform.translations")

const QLocale kProgramLocale(QLocale::Chinese, QLocale::China);
// Qt's catalogues for the modules whose texts the program shows.
const char* const kCatalogues[] = {"qtbase", "qtwebengine"};

} // namespace

bool installChineseTranslations()
{
    // The web engine takes its language (media controls, error pages,
    // Accept-Language) from the default locale when it starts.
    QLocale::setDefault(kProgramLocale);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool complete = true;
    for (const char* catalogue : kCatalogues) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(kProgramLocale, QLatin1String(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            qCWarning(lcTranslations) << "no Chinese translations for" << catalogue << "in" << folder;
            delete translator;
            complete = false;
        }
    }
    return complete;
}

} // namespace korvani
