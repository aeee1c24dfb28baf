#pragma once
// A plain window manager for the tests that run the program on a virtual X server: it frames
// every window where its client area stands when it is shown (title bar 20 pixels, sides 1,
// bottom 5) and takes every place a framed window asks for as its client area's, whatever
// gravity the window gives. Window managers that take a window shown before they started, or
// a request on its way while they framed the window, treat it so; a window placed on the
// assumption that its place is its frame's lands with its title bar above the screen's top
// edge unless it looks again once framed.
#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "tests/support/bench_display.h"

namespace kestrune::bench {

class Plain_Window_Manager {
public:
    static constexpr uint32_t kLeft = 1, kRight = 1, kTop = 20, kBottom = 5;

    // Takes the screen of `display`; ok() is false when it cannot (another manager holds it).
    explicit Plain_Window_Manager(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* e =
            xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
        if (e) {
            free(e);
            return;
        }
        extents_ = atom("_NET_FRAME_EXTENTS");
        // Frame extents announced, so the program reads its frame from them.
        const xcb_window_t check = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &extents_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32,
                            1, &check);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32,
                            1, &check);
        xcb_flush(c_);
        ok_ = true;
        thread_ = std::thread([this] { run(); });
    }
    ~Plain_Window_Manager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (c_) xcb_disconnect(c_);
    }
    Plain_Window_Manager(const Plain_Window_Manager&) = delete;
    Plain_Window_Manager& operator=(const Plain_Window_Manager&) = delete;

    bool ok() const { return ok_; }

private:
    void run() {
        while (!stop_) {
            xcb_generic_event_t* ev = xcb_poll_for_event(c_);
            if (!ev) {
                if (xcb_connection_has_error(c_)) return;
                ::usleep(2000);
                continue;
            }
            switch (ev->response_type & 0x7f) {
                case XCB_MAP_REQUEST: map(reinterpret_cast<xcb_map_request_event_t*>(ev)->window); break;
                case XCB_CONFIGURE_REQUEST: configure(reinterpret_cast<xcb_configure_request_event_t*>(ev)); break;
                default: break;
            }
            free(ev);
            xcb_flush(c_);
        }
    }

    void map(xcb_window_t w) {
        if (frames_.count(w)) {
            xcb_map_window(c_, w);
            return;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        if (!g) return;
        const xcb_window_t f = xcb_generate_id(c_);
        // The frame redirects its client's requests here, as the screen's root did.
        const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, f, root_, int16_t(g->x - kLeft), int16_t(g->y - kTop),
                          uint16_t(g->width + kLeft + kRight), uint16_t(g->height + kTop + kBottom), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &redirect);
        xcb_reparent_window(c_, w, f, int16_t(kLeft), int16_t(kTop));
        xcb_map_window(c_, w);
        xcb_map_window(c_, f);
        const uint32_t extents[4] = {kLeft, kRight, kTop, kBottom};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, extents_, XCB_ATOM_CARDINAL, 32, 4, extents);
        frames_[w] = f;
        tell(w, g->x, g->y, g->width, g->height);
        free(g);
    }

    void configure(const xcb_configure_request_event_t* r) {
        const auto it = frames_.find(r->window);
        if (it == frames_.end()) {  // not framed yet: as asked
            uint32_t values[7];
            int n = 0;
            uint16_t mask = 0;
            auto put = [&](uint16_t bit, uint32_t v) {
                if (r->value_mask & bit) {
                    mask |= bit;
                    values[n++] = v;
                }
            };
            put(XCB_CONFIG_WINDOW_X, uint32_t(r->x));
            put(XCB_CONFIG_WINDOW_Y, uint32_t(r->y));
            put(XCB_CONFIG_WINDOW_WIDTH, r->width);
            put(XCB_CONFIG_WINDOW_HEIGHT, r->height);
            xcb_configure_window(c_, r->window, mask, values);
            return;
        }
        xcb_get_geometry_reply_t* fg = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, it->second), nullptr);
        xcb_get_geometry_reply_t* cg = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, r->window), nullptr);
        if (fg && cg) {
            const int x = (r->value_mask & XCB_CONFIG_WINDOW_X) ? r->x : fg->x + int(kLeft);
            const int y = (r->value_mask & XCB_CONFIG_WINDOW_Y) ? r->y : fg->y + int(kTop);
            const uint32_t width = (r->value_mask & XCB_CONFIG_WINDOW_WIDTH) ? r->width : cg->width;
            const uint32_t height = (r->value_mask & XCB_CONFIG_WINDOW_HEIGHT) ? r->height : cg->height;
            const uint32_t frame[4] = {uint32_t(x - int(kLeft)), uint32_t(y - int(kTop)), width + kLeft + kRight,
                                       height + kTop + kBottom};
            xcb_configure_window(c_, it->second,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 frame);
            const uint32_t client[2] = {width, height};
            xcb_configure_window(c_, r->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, client);
            tell(r->window, x, y, width, height);
        }
        free(fg);
        free(cg);
    }

    // The client's place on the screen, as a window manager tells it after moving a frame.
    void tell(xcb_window_t w, int x, int y, uint32_t width, uint32_t height) {
        xcb_configure_notify_event_t n;
        std::memset(&n, 0, sizeof n);
        n.response_type = XCB_CONFIGURE_NOTIFY;
        n.event = w;
        n.window = w;
        n.x = int16_t(x);
        n.y = int16_t(y);
        n.width = uint16_t(width);
        n.height = uint16_t(height);
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&n));
    }

    xcb_atom_t atom(const char* name) { return Intern_Atom(c_, name); }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t extents_ = XCB_NONE;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::map<xcb_window_t, xcb_window_t> frames_;
};

}  // namespace kestrune::bench
