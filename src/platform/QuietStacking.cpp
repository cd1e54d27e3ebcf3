#include "QuietStacking.h"

#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <memory>
#include <xcb/xcb.h>

namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&free)>;
template <typename Reply> Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &free);
}

xcb_connection_t* x11()
{
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// The child of the root window that holds `window`: its frame where a window manager framed it.
xcb_window_t frameOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t& root)
{
    for (;;) {
        auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// Where a child of the root lies, or an empty rectangle for one that is not on screen.
QRect shownArea(xcb_connection_t* c, xcb_window_t window)
{
    auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return {};
    const int border = 2 * geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    auto reply = own(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

} // namespace

namespace QuietStacking {

bool Covered(QWindow* window)
{
    xcb_connection_t* c = x11();
    if (!c || !window || !window->handle())
        return false;
    xcb_window_t root = XCB_WINDOW_NONE;
    const xcb_window_t frame = frameOf(c, xcb_window_t(window->winId()), root);
    if (frame == XCB_WINDOW_NONE)
        return false;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return false;
    // The root's children come from the bottom of the stack to its top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const QRect mine = shownArea(c, frame);
    bool above = false;
    for (int i = 0; i < count; ++i) {
        if (children[i] == frame) {
            above = true;
            continue;
        }
        if (above && shownArea(c, children[i]).intersects(mine))
            return true;
    }
    return false;
}

void Restack(QWindow* window)
{
    xcb_connection_t* c = x11();
    if (!c || !Covered(window))
        return;
    xcb_window_t root = XCB_WINDOW_NONE;
    frameOf(c, xcb_window_t(window->winId()), root);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(c, QByteArrayLiteral("_NET_RESTACK_WINDOW"));
    // Source 2: asked for by the user's side of the desktop, as a pager does; no sibling; above.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_WINDOW_NONE;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Window managers that pass over the message (xfwm4) take the plain request to be on top; a
    // window that takes no focus is not given the keyboard for it.
    if (window->flags() & Qt::WindowDoesNotAcceptFocus) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(c);
}

} // namespace QuietStacking
