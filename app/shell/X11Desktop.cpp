/*
 * Carries out the shell's window-manager requests on the toolkit's own xcb connection, found
 * through the QX11Application native interface, so they queue behind the toolkit's requests. Each
 * query is a blocking round trip, and atoms are interned anew on every call with nothing cached
 * between calls. Properties of 32-bit items are read through cardinalList, and writes are flushed
 * at once. Reading the server time needs a second, private connection that is opened on first use
 * and kept with its window until destruction. The destructor closes only that private connection
 * and leaves the toolkit's connection open.
 */
#include "shell/X11Desktop.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <poll.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvex {

namespace {

// Every xcb reply is allocated by libxcb with malloc and must be released with free, so replies
// are held in unique_ptrs with this deleter and freed on every return path.
template <typename Reply> struct FreeReply {
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// only_if_exists is 0, so the server creates the atom when it is missing; XCB_ATOM_NONE comes back
// only when the request fails and no reply arrives.
quint32 internAtom(xcb_connection_t *connection, const char *name) {
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

// Reads a property of 32-bit items of `type`, at most 1024 of them, since the length is counted in
// 4-byte units. A failed request, a missing property, or one stored with another format or type
// gives an empty list, which callers treat as absent. Example: a two-item _NET_WM_STATE has a
// value length of 8 bytes, so count is 2.
std::vector<quint32> cardinalList(xcb_connection_t *connection, quint32 window, quint32 property,
                                  quint32 type) {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<quint32>(values, values + count);
}

} // namespace

// qGuiApp is null before the QGuiApplication exists, and the native interface is null on any other
// platform; both give no desktop.
std::unique_ptr<X11Desktop> X11Desktop::open() {
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!application || !application->connection())
        return nullptr;
    return std::unique_ptr<X11Desktop>(new X11Desktop(application->connection()));
}

// Takes the root window of the first screen in the connection setup, the same screen that
// screenNumber_ (0) names in the compositing selection.
X11Desktop::X11Desktop(xcb_connection_t *connection) : connection_(connection) {
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
}

// connection_ belongs to the toolkit and stays open. Only the private time connection, created
// lazily by serverTime(), is closed, and its window goes with it.
X11Desktop::~X11Desktop() {
    if (timeConnection_)
        xcb_disconnect(timeConnection_);
}

quint32 X11Desktop::atom(const char *name) const {
    return internAtom(connection_, name);
}

bool X11Desktop::isCompositingManagerRunning() const {
    // For screen 0 the selection is "_NET_WM_CM_S0"; a compositing manager announces itself by
    // owning it.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber_);
    const quint32 selection = atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    ReplyPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

std::optional<quint32> X11Desktop::currentDesktop() const {
    const std::vector<quint32> values =
        cardinalList(connection_, root_, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

void X11Desktop::prepareToShow(quint32 window) {
    // Without a known current desktop, the window's desktop property is left as it is.
    if (const std::optional<quint32> desktop = currentDesktop()) {
        const quint32 value = *desktop;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    // The toolkit adds its own states to these when it shows the window.
    const quint32 stateAtom = atom("_NET_WM_STATE");
    // The existing states are read and written back with the two skip states added, each only
    // once, so the REPLACE below keeps states already set. A window without the property starts
    // from an empty list.
    std::vector<quint32> states = cardinalList(connection_, window, stateAtom, XCB_ATOM_ATOM);
    for (const char *name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const quint32 state = atom(name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<quint32>(states.size()), states.data());
    xcb_flush(connection_);
}

// The window manager lists the hints it understands in the root's _NET_SUPPORTED; an absent list,
// as when no window manager runs, gives false.
bool X11Desktop::supportsActiveWindow() const {
    const std::vector<quint32> supported =
        cardinalList(connection_, root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const quint32 active = atom("_NET_ACTIVE_WINDOW");
    return std::find(supported.begin(), supported.end(), active) != supported.end();
}

void X11Desktop::activate(quint32 window, quint32 timestamp) {
    // A zero timestamp means the caller has none, so the server's current time is fetched instead.
    // That time may itself be 0 when the fetch fails.
    if (timestamp == 0)
        timestamp = serverTime();
    // Without _NET_ACTIVE_WINDOW support nobody would answer the client message, so focus is set
    // on the window directly. Focus reverts to the window's parent if the window becomes
    // unviewable.
    if (!supportsActiveWindow()) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window,
                            timestamp ? timestamp : XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return;
    }
    // The user time lives on a window of its own when the toolkit made one for it.
    const std::vector<quint32> userTimeWindow =
        cardinalList(connection_, window, atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    // The first item of _NET_WM_USER_TIME_WINDOW names the window that carries the user time;
    // without it, the window itself is stamped. A zero timestamp is never written.
    const quint32 stamped = userTimeWindow.empty() ? window : userTimeWindow.front();
    if (timestamp)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, stamped, atom("_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &timestamp);

    xcb_client_message_event_t message;
    // The whole 32-byte event is sent as it is, so padding and the unused data words are cleared
    // first.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 1; // a request from an application, for a user action
    message.data.data32[1] = timestamp;
    message.data.data32[2] = XCB_NONE;
    // Sent to the root with the substructure masks so that the window manager, which selects
    // substructure redirect there, receives it; propagate is 0.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection_);
}

// Appending zero bytes to a property of its own window still makes the server send PropertyNotify.
// That event's time field is the server's time at the change, and it is the answer.
quint32 X11Desktop::serverTime() {
    if (!timeConnection_) {
        // A failed connect is disconnected and tried again on the next call.
        timeConnection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(timeConnection_)) {
            xcb_disconnect(timeConnection_);
            timeConnection_ = nullptr;
            return 0;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(timeConnection_)).data;
        timeWindow_ = xcb_generate_id(timeConnection_);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A 1×1 input-only window at -1,-1 that is never mapped and selects only property-change
        // events.
        xcb_create_window(timeConnection_, XCB_COPY_FROM_PARENT, timeWindow_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const quint32 property = internAtom(timeConnection_, "_ORVEX_TIMESTAMP");
    const quint8 value = 0;
    xcb_change_property(timeConnection_, XCB_PROP_MODE_APPEND, timeWindow_, property, XCB_ATOM_INTEGER, 8, 0,
                        &value);
    xcb_flush(timeConnection_);
    // The wait for the notification is bounded at 500 ms; when it passes, or once the connection
    // breaks, the answer is 0.
    const QDeadlineTimer deadline(500);
    while (!deadline.hasExpired() && !xcb_connection_has_error(timeConnection_)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(timeConnection_)) {
            quint32 time = 0;
            // The high bit of response_type marks events sent by clients; it is masked off so that
            // only the event type is compared. Other events are freed and dropped.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                if (notify->window == timeWindow_ && notify->atom == property)
                    time = notify->time;
            }
            std::free(event);
            if (time)
                return time;
        }
        // When no event is queued, the loop waits for the socket to become readable for at least 1
        // ms. A remaining time of 0 would otherwise make poll return at once and spin.
        pollfd descriptor{xcb_get_file_descriptor(timeConnection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return 0;
}

void X11Desktop::setWindowBackground(quint32 window, const QColor &colour) {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // A window that no longer exists gives no attributes, and nothing is changed.
    if (!attributes)
        return;
    // The pixel value in the window's own visual: each channel scaled to its mask, and in a visual with
    // an alpha channel (the bits no colour mask covers) full alpha.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_)); screens.rem;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t &visual = *visuals.data;
                // Only the window's own visual is used; when no screen lists it, the background is
                // left unchanged.
                if (visual.visual_id != attributes->visual)
                    continue;
                // Scales an 8-bit value to the bit width of `mask` and shifts it into place.
                // Example: mask 0xf800 gives shift 11 and maximum 31, so 255 becomes 31 << 11 =
                // 0xf800 and 128 becomes 15 << 11.
                const auto channel = [](quint32 mask, int value) -> quint32 {
                    if (mask == 0)
                        return 0;
                    const int shift = std::countr_zero(mask);
                    const quint32 maximum = mask >> shift;
                    return (quint32(value) * maximum / 255U) << shift;
                };
                const quint32 colours = visual.red_mask | visual.green_mask | visual.blue_mask;
                const int depth = depths.data->depth;
                // `all` covers the depth's bits, and depth 32 is handled separately because
                // shifting by 32 is undefined. Example: depth 32 with colour masks 0x00ffffff
                // leaves 0xff000000 as alpha, while depth 24 leaves no bits over.
                const quint32 all = depth >= 32 ? 0xffffffffU : ((1U << depth) - 1U);
                const quint32 pixel = channel(visual.red_mask, colour.red()) |
                                      channel(visual.green_mask, colour.green()) |
                                      channel(visual.blue_mask, colour.blue()) | (all & ~colours);
                xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &pixel);
                xcb_flush(connection_);
                return;
            }
        }
    }
}

// Walks up the parents one round trip at a time until the parent is the root. A window without a
// parent, such as the root itself, gives itself. A failed query, or a chain deeper than 64 levels,
// gives XCB_NONE.
quint32 X11Desktop::rootChildOf(quint32 window) const {
    quint32 current = window;
    for (int depth = 0; depth < 64 && current != XCB_NONE; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
    return XCB_NONE;
}

} // namespace orvex
