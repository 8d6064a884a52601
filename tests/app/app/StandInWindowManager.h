#pragma once

#include <QByteArray>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

// The part of an X11 window manager that minimising needs, on a connection
// of its own: the minimise button unmaps the window and marks it iconic
// (WM_STATE), as ICCCM window managers do. The screens the tests run on
// have no window manager.
class StandInWindowManager {
public:
    StandInWindowManager() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~StandInWindowManager() { xcb_disconnect(m_connection); }
    StandInWindowManager(const StandInWindowManager&) = delete;
    StandInWindowManager& operator=(const StandInWindowManager&) = delete;

    bool isConnected() const { return xcb_connection_has_error(m_connection) == 0; }

    // The user's click on the window's minimise button.
    void minimise(xcb_window_t window) {
        const xcb_atom_t state = atom("WM_STATE");
        const quint32 iconic[] = {3, 0}; // IconicState, no icon window
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, iconic);
        xcb_unmap_window(m_connection, window);
        xcb_flush(m_connection);
    }

    // The user's click on the window's close button: the manager asks the
    // client to close it (WM_DELETE_WINDOW), as ICCCM window managers do.
    void close(xcb_window_t window) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    bool isViewable(xcb_window_t window) {
        const auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Whether the keyboard focus is on the window (where activation puts it
    // when no window manager runs).
    bool hasFocus(xcb_window_t window) {
        const auto focus =
            reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return focus && focus->focus == window;
    }

    // A viewable top-level window named `title`, larger than a helper window.
    std::optional<xcb_window_t> findWindow(const QByteArray& title) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto name = reply(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr));
            if (!name || QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                                    xcb_get_property_value_length(name.get())) != title)
                continue;
            const auto geometry = reply(xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, children[i]), nullptr));
            if (geometry && geometry->width > 100 && isViewable(children[i]))
                return children[i];
        }
        return std::nullopt;
    }

private:
    template <typename T> static std::unique_ptr<T, decltype(&std::free)> reply(T* value) {
        return {value, &std::free};
    }

    xcb_atom_t atom(const char* name) {
        const auto answer = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr));
        return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* m_connection;
};
