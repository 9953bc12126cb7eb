#include "X11WindowTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace keldrin {

namespace {
// After a failed open, ask again only now and then: the title is read once per status reply and a
// display that is not there should cost nothing.
constexpr qint64 kReopenDelayMs = 5000;
// The walk from the focus up to the top-level window is short; a bound keeps a broken tree harmless.
constexpr int kMaxDepth = 64;

bool g_xError = false;

int recordXError(Display*, XErrorEvent*)
{
    g_xError = true;
    return 0;
}

// X errors are reported asynchronously through a process-wide handler. Install ours only while this
// connection is used, so that a window that vanishes between two requests (BadWindow) is noted
// instead of ending the program, and whatever handler was there before is restored.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display)
        : m_display(display)
    {
        XSync(m_display, False);
        g_xError = false;
        m_previous = XSetErrorHandler(recordXError);
    }
    ~ErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// One property of a window as bytes; empty when it is missing or of another type.
struct Property
{
    Atom type = None;
    int format = 0;
    QByteArray bytes;
    unsigned long items = 0;
};

Property readProperty(Display* display, Window window, Atom name, Atom type)
{
    Property p;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    g_xError = false;
    const int rc = XGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &actualFormat, &items,
                                      &after, &data);
    if (rc == Success && !g_xError && data && actualType != None) {
        p.type = actualType;
        p.format = actualFormat;
        p.items = items;
        // 32-bit items are handed out as longs.
        const size_t itemSize = actualFormat == 32 ? sizeof(long) : size_t(actualFormat / 8);
        p.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items * itemSize));
    }
    if (data)
        XFree(data);
    return p;
}

Window activeWindow(Display* display, const X11Atoms& atoms, Window root, bool* known)
{
    const Property p = readProperty(display, root, atoms.netActiveWindow, XA_WINDOW);
    *known = p.type == XA_WINDOW && p.format == 32 && p.items >= 1;
    if (!*known)
        return None;
    return Window(*reinterpret_cast<const long*>(p.bytes.constData()));
}

QString windowName(Display* display, const X11Atoms& atoms, Window window)
{
    const Atom utf8 = atoms.utf8String;
    const Property netName = readProperty(display, window, atoms.netWmName, utf8);
    if (netName.type == utf8 && netName.format == 8)
        return QString::fromUtf8(netName.bytes);

    const Property name = readProperty(display, window, XA_WM_NAME, AnyPropertyType);
    if (name.format != 8 || name.type == None)
        return {};
    if (name.type == XA_STRING)
        return QString::fromLatin1(name.bytes);
    if (name.type == utf8)
        return QString::fromUtf8(name.bytes);
    // COMPOUND_TEXT and the like: let Xlib convert.
    XTextProperty text;
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(name.bytes.constData()));
    text.encoding = name.type;
    text.format = 8;
    text.nitems = name.items;
    char** list = nullptr;
    int count = 0;
    QString title;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
        if (count > 0)
            title = QString::fromUtf8(list[0]);
        XFreeStringList(list);
    }
    return title;
}

bool hasName(Display* display, const X11Atoms& atoms, Window window)
{
    return readProperty(display, window, atoms.netWmName, atoms.utf8String).type != None
        || readProperty(display, window, XA_WM_NAME, AnyPropertyType).type != None;
}

// Without a window manager nobody announces the active window: start from the input focus (which
// may be a child of the window) and walk up to the first window that carries a name, at most to
// the top-level window.
Window focusedTopLevel(Display* display, const X11Atoms& atoms, Window root)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root)
        return None;
    Window current = focus;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (hasName(display, atoms, current))
            return current;
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        g_xError = false;
        const Status ok = XQueryTree(display, current, &rootReturn, &parent, &children, &count);
        if (children)
            XFree(children);
        if (!ok || g_xError || parent == None || parent == root)
            return current;
        current = parent;
    }
    return current;
}
} // namespace

X11WindowTitle::X11WindowTitle() = default;

X11WindowTitle::~X11WindowTitle()
{
    if (m_display && !m_lost)
        XCloseDisplay(m_display);
}

void X11WindowTitle::onConnectionLost(Display*, void* self)
{
    // Returning instead of exiting: the program goes on without the in-game check.
    static_cast<X11WindowTitle*>(self)->m_lost = true;
}

bool X11WindowTitle::ensureDisplay()
{
    if (m_lost)
        return false;
    if (m_display)
        return true;
    if (m_lastOpenAttempt.isValid() && !m_lastOpenAttempt.hasExpired(kReopenDelayMs))
        return false;
    m_lastOpenAttempt.start();
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    XSetIOErrorExitHandler(m_display, &X11WindowTitle::onConnectionLost, this);
    m_atoms.netActiveWindow = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_atoms.netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
    m_atoms.utf8String = XInternAtom(m_display, "UTF8_STRING", False);
    return true;
}

QString X11WindowTitle::foregroundTitle()
{
    if (!ensureDisplay())
        return {};
    ErrorTrap trap(m_display);
    const Window root = DefaultRootWindow(m_display);
    bool managed = false;
    Window window = activeWindow(m_display, m_atoms, root, &managed);
    if (!managed)
        window = focusedTopLevel(m_display, m_atoms, root);
    if (window == None)
        return {};
    return windowName(m_display, m_atoms, window);
}

} // namespace keldrin
