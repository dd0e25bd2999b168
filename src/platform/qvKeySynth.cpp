/*
 * Sends key events to the X server and asks it and the window manager about windows. The functions
 * fetch the display through Qt and give an empty answer without one. Window queries run under an
 * error trap, since another program's window can vanish at any moment. A native event filter,
 * installed by TrackActiveWindows, keeps the last active window that was not ours, while
 * SynthesizeKey keeps its own record of held modifiers between calls.
 */
#include "platform/qvKeySynth.h"

#include "platform/qvKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

// Xlib's macros (None, Bool, KeyPress, ...) clash with Qt's names: its
// headers come last and stay in this file.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {
TqvNativeWindow GPreviousActive = 0;
// These two flags follow only the modifiers sent through SynthesizeKey, not those held on the real
// keyboard.
bool GShiftHeld = false;
bool GCommandHeld = false;

Display* display()
{
    // The native interface is null when Qt runs on another platform, which is what turns the
    // functions below off there.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->display() : nullptr;
}

// A window that died between two requests gives an X error: the calls in
// this file ignore them instead of letting Xlib end the program.
int ignoreError(Display*, XErrorEvent*) { return 0; }
// X errors arrive later than the requests that caused them, and the handler is shared by the whole
// process. The trap therefore waits for the server at both ends of its scope.
class TErrorTrap
{
public:
    explicit TErrorTrap(Display* ADisplay)
        : FDisplay(ADisplay)
    {
        // Errors of earlier requests are delivered to the old handler before it is replaced.
        XSync(FDisplay, False);
        FOld = XSetErrorHandler(ignoreError);
    }
    ~TErrorTrap()
    {
        // Errors of the requests made inside the scope must arrive while they are still ignored;
        // without this wait they would reach the old handler.
        XSync(FDisplay, False);
        XSetErrorHandler(FOld);
    }

private:
    Display* FDisplay;
    int (*FOld)(Display*, XErrorEvent*) = nullptr;
};

Atom atom(Display* ADisplay, const char* AName) { return XInternAtom(ADisplay, AName, False); }

// The items of a 32-bit property (windows, cardinals); empty when missing.
QList<unsigned long> longProperty(Display* ADisplay, Window AWindow, Atom AProperty, Atom AType)
{
    QList<unsigned long> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Xlib delivers 32-bit items as C longs, which take 8 bytes each on 64-bit Linux, so the data
    // is read as unsigned long and not as uint32_t. A property of another type than AType yields
    // no items.
    if (XGetWindowProperty(ADisplay, AWindow, AProperty, 0, 65536, False, AType, &type, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            out.append(reinterpret_cast<unsigned long*>(data)[i]);
    if (data)
        XFree(data);
    return out;
}

bool hasWmState(Display* ADisplay, Window AWindow)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no content: the returned type alone tells whether the property exists,
    // as it stays 0 for a missing one.
    XGetWindowProperty(ADisplay, AWindow, atom(ADisplay, "WM_STATE"), 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data)
        XFree(data);
    return type != 0;
}

QList<Window> children(Display* ADisplay, Window AWindow, Window* AParent = nullptr)
{
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int count = 0;
    QList<Window> out;
    // AParent is left untouched when the query fails, so callers set it to 0 first.
    if (XQueryTree(ADisplay, AWindow, &root, &parent, &kids, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            out.append(kids[i]);
        if (AParent)
            *AParent = parent;
    }
    if (kids)
        XFree(kids);
    return out;
}

// The client window inside a window manager's frame: the first window with
// WM_STATE, breadth first; 0 when there is none.
Window clientOf(Display* ADisplay, Window AFrame)
{
    QList<Window> queue{AFrame};
    // The list grows while it is walked, hence the index instead of an iterator. The limit of 256
    // bounds the number of server round trips for a window with a large tree.
    for (int i = 0; i < queue.size() && i < 256; ++i) {
        if (hasWmState(ADisplay, queue[i]))
            return queue[i];
        queue.append(children(ADisplay, queue[i]));
    }
    return 0;
}

bool ownWindow(TqvNativeWindow AWindow)
{
    // The handle is checked first because winId would create a native window for a QWindow that
    // has none yet.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && TqvNativeWindow(w->winId()) == AWindow)
            return true;
    return false;
}

void rememberActive(Display* ADisplay)
{
    const QList<unsigned long> active = longProperty(ADisplay, DefaultRootWindow(ADisplay),
                                                     atom(ADisplay, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // Our own windows and an empty announcement leave the value alone. When the user goes from an
    // editor to this program, the editor stays remembered.
    if (!active.isEmpty() && active.first() && !ownWindow(TqvNativeWindow(active.first())))
        GPreviousActive = TqvNativeWindow(active.first());
}

// The window manager announces the active window on the root window, whose
// property changes the platform plugin already listens to.
class TActiveWindowWatch : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& AType, void* AMessage, qintptr*) override
    {
        // The message may be read as an xcb event only under this type name.
        if (AType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(AMessage);
        // The top bit of the type marks events sent by another client; masking it off lets both
        // kinds match.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        Display* d = display();
        auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (d && change->window == DefaultRootWindow(d) && change->atom == atom(d, "_NET_ACTIVE_WINDOW"))
            rememberActive(d);
        // The event is only observed; true would keep it from Qt.
        return false;
    }
};
}

bool KeySynthAvailable()
{
    static Display* checked = nullptr;
    static bool available = false;
    Display* d = display();
    if (!d)
        return false;
    // The extension is queried once per display connection, since this runs for each key sent.
    if (d != checked) {
        int event = 0, error = 0, major = 0, minor = 0;
        available = XTestQueryExtension(d, &event, &error, &major, &minor);
        checked = d;
    }
    return available;
}

unsigned long VirtualKeyToKeySym(int AVirtualKey)
{
    using namespace qvKeys;
    const int k = AVirtualKey;
    // Digits and capitals have their character codes as virtual keys, and both code ranges run
    // without gaps, so an offset is enough: 'C' (67) gives XK_A + 2, which is XK_C. Letters thus
    // give the capital symbol, for which SynthesizeKey may have to add Shift.
    if (k >= '0' && k <= '9')
        return XK_0 + (k - '0');
    if (k >= 'A' && k <= 'Z')
        return XK_A + (k - 'A');
    if (k >= VK_NUMPAD0 && k <= VK_NUMPAD9)
        return XK_KP_0 + (k - VK_NUMPAD0);
    if (k >= VK_F1 && k <= VK_F24)
        return XK_F1 + (k - VK_F1);
    static const struct
    {
        int Key;
        unsigned long Sym;
    } table[] = {
        {VK_BACK, XK_BackSpace},   {VK_TAB, XK_Tab},
        {VK_CLEAR, XK_Clear},      {VK_RETURN, XK_Return},
        {VK_SHIFT, XK_Shift_L},    {VK_CONTROL, XK_Control_L},
        {VK_MENU, XK_Alt_L},       {VK_PAUSE, XK_Pause},
        {VK_CAPITAL, XK_Caps_Lock}, {VK_ESCAPE, XK_Escape},
        {VK_SPACE, XK_space},      {VK_PRIOR, XK_Prior},
        {VK_NEXT, XK_Next},        {VK_END, XK_End},
        {VK_HOME, XK_Home},        {VK_LEFT, XK_Left},
        {VK_UP, XK_Up},            {VK_RIGHT, XK_Right},
        {VK_DOWN, XK_Down},        {VK_SELECT, XK_Select},
        {VK_PRINT, XK_Print},      {VK_EXECUTE, XK_Execute},
        {VK_SNAPSHOT, XK_Print},   {VK_INSERT, XK_Insert},
        {VK_DELETE, XK_Delete},    {VK_HELP, XK_Help},
        {VK_LWIN, XK_Super_L},     {VK_RWIN, XK_Super_R},
        {VK_APPS, XK_Menu},        {VK_MULTIPLY, XK_KP_Multiply},
        {VK_ADD, XK_KP_Add},       {VK_SEPARATOR, XK_KP_Separator},
        {VK_SUBTRACT, XK_KP_Subtract}, {VK_DECIMAL, XK_KP_Decimal},
        {VK_DIVIDE, XK_KP_Divide}, {VK_NUMLOCK, XK_Num_Lock},
        {VK_SCROLL, XK_Scroll_Lock}, {VK_OEM_1, XK_semicolon},
        {VK_OEM_PLUS, XK_equal},   {VK_OEM_COMMA, XK_comma},
        {VK_OEM_MINUS, XK_minus},  {VK_OEM_PERIOD, XK_period},
        {VK_OEM_2, XK_slash},      {VK_OEM_3, XK_grave},
        {VK_OEM_4, XK_bracketleft}, {VK_OEM_5, XK_backslash},
        {VK_OEM_6, XK_bracketright}, {VK_OEM_7, XK_apostrophe},
    };
    for (const auto& e : table)
        if (e.Key == k)
            return e.Sym;
    return 0;
}

bool SynthesizeKey(int AVirtualKey, bool ADown)
{
    using namespace qvKeys;
    if (!KeySynthAvailable())
        return false;
    Display* d = display();
    const KeySym sym = VirtualKeyToKeySym(AVirtualKey);
    // The key code is 0 when the current keyboard layout has no key with this symbol.
    const KeyCode code = sym ? XKeysymToKeycode(d, sym) : 0;
    if (!code)
        return false;
    if (AVirtualKey == VK_SHIFT)
        GShiftHeld = ADown;
    if (AVirtualKey == VK_CONTROL || AVirtualKey == VK_MENU)
        GCommandHeld = ADown;
    // A symbol found only on the key's Shift level needs Shift to come out.
    const bool shifted = !GShiftHeld && !GCommandHeld && XkbKeycodeToKeysym(d, code, 0, 0) != sym
                         && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    // On a US layout 'A' has 'a' on its plain level and 'A' on the Shift level, so it needs Shift,
    // while '5' is on the plain level and does not. Shift encloses the key: Shift down, A down,
    // then on release A up, Shift up.
    if (shifted && ADown)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, ADown ? True : False, CurrentTime);
    if (shifted && !ADown)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    // Requests wait in Xlib's buffer until it is flushed; without this the key could arrive late.
    XFlush(d);
    return true;
}

TqvNativeWindow TopWindowAt(const QPoint& AScreenPoint, TqvNativeWindow AIgnore)
{
    Display* d = display();
    if (!d)
        return 0;
    TErrorTrap trap(d);
    const QList<Window> tops = children(d, DefaultRootWindow(d));
    // Children come bottom to top.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        // Compared with direct children of the root before the client is looked up, so AIgnore
        // must be the id of such a child, not of a client inside a frame.
        if (*it == AIgnore)
            continue;
        XWindowAttributes a{};
        // Skips windows that have just vanished, are not shown, take input only, or bypass the
        // window manager as menus and tooltips do.
        if (!XGetWindowAttributes(d, *it, &a) || a.map_state != IsViewable || a.c_class != InputOutput
            || a.override_redirect)
            continue;
        // X gives the position of the border's outer corner but a size without the border: width
        // 200 with border 2 covers 204 pixels.
        const QRect r(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
        if (!r.contains(AScreenPoint))
            continue;
        // A window without a managed client does not end the search; the next one below is tried.
        if (const Window client = clientOf(d, *it))
            return TqvNativeWindow(client);
    }
    return 0;
}

QRect NativeWindowRect(TqvNativeWindow AWindow)
{
    Display* d = display();
    if (!d || !AWindow)
        return QRect();
    TErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    // The outer window is the ancestor just below the root: the window
    // manager's frame, or the window itself when it has none.
    Window top = AWindow;
    // The climb also ends when a query fails, because parent is then still 0, and it is limited to
    // 32 levels.
    for (int depth = 0; depth < 32; ++depth) {
        Window parent = 0;
        children(d, top, &parent);
        if (!parent || parent == root)
            break;
        top = parent;
    }
    // Positions are relative to the parent. As top lies directly below the root, they are screen
    // coordinates here.
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, top, &a))
        return QRect();
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

QString NativeWindowTitle(TqvNativeWindow AWindow)
{
    Display* d = display();
    if (!d || !AWindow)
        return QString();
    TErrorTrap trap(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length counts 32-bit units, so up to 16384 bytes of title are read.
    if (XGetWindowProperty(d, AWindow, atom(d, "_NET_WM_NAME"), 0, 4096, False, atom(d, "UTF8_STRING"), &type,
                           &format, &count, &after, &data)
            == Success
        && data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    // Older programs set only WM_NAME, which is tried when the UTF-8 title is missing or empty.
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(d, AWindow, &name) && name)
            title = QString::fromLocal8Bit(name);
        if (name)
            XFree(name);
    }
    return title;
}

QList<TqvNativeWindow> ManagedWindows()
{
    QList<TqvNativeWindow> out;
    Display* d = display();
    if (!d)
        return out;
    TErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    // The stacking list comes first because it gives the order from bottom to top; the other one
    // is only a substitute for window managers without it.
    QList<unsigned long> list = longProperty(d, root, atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.isEmpty())
        list = longProperty(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    for (unsigned long w : list)
        out.append(TqvNativeWindow(w));
    return out;
}

bool ActivateNativeWindow(TqvNativeWindow AWindow)
{
    Display* d = display();
    if (!d || !AWindow)
        return false;
    TErrorTrap trap(d);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = AWindow;
    e.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // asked for by a pager: not held back as focus stealing
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = 0;
    // The message goes to the root window with the event masks that window managers select there.
    // True means that the request was sent, not that the window became active.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    return true;
}

TqvNativeWindow ActiveNativeWindow()
{
    Display* d = display();
    if (!d)
        return 0;
    TErrorTrap trap(d);
    const QList<unsigned long> active =
        longProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // May be one of our own windows, unlike PreviousActiveWindow.
    return active.isEmpty() ? 0 : TqvNativeWindow(active.first());
}

TqvNativeWindow PreviousActiveWindow() { return GPreviousActive; }

void TrackActiveWindows()
{
    static TActiveWindowWatch* watch = nullptr;
    // The filter is installed once. A call made before the application exists changes nothing, so
    // a later call can still succeed.
    if (watch || !display() || !qGuiApp)
        return;
    watch = new TActiveWindowWatch;
    qGuiApp->installNativeEventFilter(watch);
    // The filter sees only later changes, so the window active now is recorded here.
    rememberActive(display());
}

void ForgetPreviousActiveWindow() { GPreviousActive = 0; }
