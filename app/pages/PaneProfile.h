#pragma once

class QWebEngineProfile;

namespace korvani {

// The one web profile that every pane's page is made with.
QWebEngineProfile* PaneProfile();

} // namespace korvani
