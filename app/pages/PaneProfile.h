#pragma once

class QWebEngineProfile;

namespace korvani {

// The one web profile that every pane's page is made with, kept on disk
// between runs: storage (cookies, local storage) under the user's data folder
// and the HTTP cache under the cache folder (XDG_DATA_HOME, XDG_CACHE_HOME).
// Cookies with an expiry date are kept until they expire; session cookies
// end with the program. Made at first use, once the application exists.
QWebEngineProfile* paneProfile();

// Ends the profile after its pages: panes already deleted later are deleted
// first, then the profile, which writes its cookies to disk. Every way out of
// main() passes here before QApplication goes; safe to call more than once.
void releasePaneProfile();

} // namespace korvani
