/*
 * Asks OpenGL for its renderer's name and moves Qt Quick to software drawing when that name is a
 * known CPU renderer. The platform and the environment are checked first, so the probe's context
 * is made only when its answer can matter.
 */
#include "app/pages/PaneRendering.h"

#include "app/AppLog.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>

namespace korvani {

namespace {

// What Mesa's CPU renderers call themselves in GL_RENDERER ("llvmpipe (LLVM
// 15.0.6, 256 bits)"); a GPU driver built with LLVM names LLVM, not these.
constexpr std::array<QByteArrayView, 4> kSoftwareRenderers{"llvmpipe", "softpipe", "Software Rasterizer", "SWR"};

QByteArray openGLRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // A failed probe gives an empty name, which matches no known renderer, so the graphics API
    // stays as it was.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current; a null answer becomes an empty name.
    QByteArray name(renderer ? renderer : "");
    context.doneCurrent();
    return name;
}

} // namespace

bool isSoftwareOpenGLRenderer(QByteArrayView renderer)
{
    for (const QByteArrayView software : kSoftwareRenderers) {
        // The name must end here or go on with a space: "SWR (x)" matches, "SWRast" does not.
        if (renderer.startsWith(software) &&
            (renderer.size() == software.size() || renderer.at(software.size()) == ' '))
            return true;
    }
    return false;
}

void chooseRendererForPanes()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const QByteArray renderer = openGLRenderer();
    if (!isSoftwareOpenGLRenderer(renderer))
        return;
    qCInfo(lcPanes).noquote().nospace() << "OpenGL is drawn by the CPU here (" << renderer
                                        << "): the panes use Qt Quick's software renderer";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace korvani
