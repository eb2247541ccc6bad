#include "WaylandFixedFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformnativeinterface.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>

namespace {

// xdg_toplevel's requests by their numbers in the xdg-shell protocol.
constexpr std::uint32_t kSetMaxSize = 7;
constexpr std::uint32_t kSetMinSize = 8;

// libwayland-client's own calls, looked up in the copy Qt's Wayland platform
// loaded: the player links no Wayland library, and on X11 none is loaded.
using Marshal = void *(*)(void *proxy, std::uint32_t opcode, const void *interface, std::uint32_t version,
                          std::uint32_t flags, ...);
using ProxyVersion = std::uint32_t (*)(void *proxy);

struct WaylandCalls {
    Marshal marshal = nullptr;
    ProxyVersion version = nullptr;
};

WaylandCalls waylandCalls()
{
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return {};
    WaylandCalls calls{reinterpret_cast<Marshal>(dlsym(library, "wl_proxy_marshal_flags")),
                       reinterpret_cast<ProxyVersion>(dlsym(library, "wl_proxy_get_version"))};
    // Stays loaded: Qt holds it.
    dlclose(library);
    return calls;
}

} // namespace

WaylandFixedFrame::WaylandFixedFrame(QWidget *w) : QObject(w), window(w)
{
    window->installEventFilter(this);
}

bool WaylandFixedFrame::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Show)
        pending = true;
    else if (event->type() == QEvent::Paint && std::exchange(pending, false))
        declareFramedSize();
    return false;
}

void WaylandFixedFrame::declareFramedSize()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") ||
        window->minimumSize() != window->maximumSize())
        return;
    QWindow *handle = window->windowHandle();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!handle || !native)
        return;
    const QMargins frame = handle->frameMargins();
    // The compositor draws the frame: Qt's sizes are the window's.
    if (frame.isNull())
        return;
    void *toplevel = native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), handle);
    static const WaylandCalls calls = waylandCalls();
    if (!toplevel || !calls.marshal || !calls.version)
        return;
    // In the surface's own units, which Qt's scale factor (QT_SCALE_FACTOR) multiplies.
    const qreal factor = QHighDpiScaling::factor(handle);
    const QSize framed = window->size().grownBy(frame);
    const auto width = std::int32_t(std::lround(framed.width() * factor));
    const auto height = std::int32_t(std::lround(framed.height() * factor));
    const std::uint32_t version = calls.version(toplevel);
    calls.marshal(toplevel, kSetMinSize, nullptr, version, 0, width, height);
    calls.marshal(toplevel, kSetMaxSize, nullptr, version, 0, width, height);
}
