#pragma once

#include <QByteArrayView>

namespace korvani {

// Whether an OpenGL renderer string names a renderer that draws on the CPU
// (Mesa's llvmpipe, softpipe and the older swrast, or OpenSWR).
bool isSoftwareOpenGLRenderer(QByteArrayView renderer);

// The web panes make Qt compose the whole window through OpenGL at every
// repaint. Where OpenGL is drawn by the CPU (no GPU: virtual machines,
// remote X, Xvfb), each such frame costs tens of milliseconds and the window
// stops answering while a list goes in; Qt Quick's own software renderer
// draws the panes in a fraction of that. So, on X11 and Wayland, when the
// user has not chosen a renderer (QT_QUICK_BACKEND, QSG_RHI_BACKEND), the
// panes use the software renderer where OpenGL is a software one. Call after
// the application exists and before the first pane is made.
void chooseRendererForPanes();

} // namespace korvani
