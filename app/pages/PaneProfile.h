#pragma once

class QString;
class QWebEngineProfile;

namespace korvani {

// The one web profile that every pane's page is made with, kept on disk
// between runs: storage (cookies, local storage) in Qt's folder for it under
// the user's data folder, Korvani/QtWebEngine/korvani, and the HTTP cache in
// Korvani/webengine under the cache folder (XDG_DATA_HOME, XDG_CACHE_HOME).
// Cookies with an expiry date are kept until they expire; session cookies
// end with the program. Made at first use, once the application exists.
QWebEngineProfile* paneProfile();

// Moves the storage folder of an earlier version (`earlier`) to where the
// profile now keeps it (`current`), when there is one and `current` holds no
// more than the preferences Qt writes on its own. True when it was moved.
bool adoptEarlierProfileFolder(const QString& earlier, const QString& current);

// Ends the profile after its pages: panes already deleted later are deleted
// first, then the profile, which writes its cookies to disk. Every way out of
// main() passes here before QApplication goes; safe to call more than once.
void releasePaneProfile();

} // namespace korvani
