#pragma once

namespace korvani {

// Makes the program Chinese whatever the system's locale: Qt's own texts
// (standard buttons, the panes' context menus) from Qt's zh_CN translations,
// and the web engine's texts through the default locale. Call after the
// QApplication exists and before the first web view. Returns false when a
// translation catalogue is missing; the program then runs with Qt's English.
bool installChineseTranslations();

} // namespace korvani
