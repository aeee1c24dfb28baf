#pragma once
// A virtual X server for the benchmarks and tests that run the program itself: Xvfb on a
// display it chooses (24-bit, 1280x800 unless told), or a display given to the benchmark;
// the operator's keys go to it through XTest, as the keyboard's would, and what its screen
// shows can be read. A window manager (openbox) can frame the windows there, as on an
// operator's screen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace kestrune::bench {

// Starts `program` (looked up on the PATH when it names no folder) with `args`, its output
// and errors to the file `output` (made or emptied), in this process's environment changed
// by `env`: "NAME=value" sets NAME, "NAME" alone removes it. Returns its pid, or -1 when it
// cannot start.
inline pid_t Start_Program(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& output = "/dev/null") {
    auto name_of = [](const std::string& v) { return v.substr(0, v.find('=')); };
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (std::none_of(env.begin(), env.end(), [&](const std::string& c) { return name_of(c) == name_of(v); }))
            vars.push_back(v);
    }
    for (const std::string& c : env)
        if (c.find('=') != std::string::npos) vars.push_back(c);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The atom of an X name on connection c (XCB_NONE when the server gives none).
inline xcb_atom_t Intern_Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

// Key symbols the benchmarks press.
inline constexpr uint32_t kKeyControl = 0xffe3, kKeyX = 0x0078;

class Virtual_Display {
public:
    // `given`: a display to use (":N"); empty starts Xvfb with a screen of `screen` pixels.
    // ok() is false when neither works (Xvfb not installed, no XTest).
    explicit Virtual_Display(const std::string& given, const std::string& screen = "1280x800") {
        name_ = given.empty() ? start_xvfb(screen) : given;
        if (name_.empty()) return;
        c_ = xcb_connect(name_.c_str(), nullptr);
        const xcb_query_extension_reply_t* xtest =
            xcb_connection_has_error(c_) ? nullptr : xcb_get_extension_data(c_, &xcb_test_id);
        if (!xtest || !xtest->present) {
            close();
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Virtual_Display() {
        close();
        end(window_manager_);
        end(xvfb_);
    }
    Virtual_Display(const Virtual_Display&) = delete;
    Virtual_Display& operator=(const Virtual_Display&) = delete;

    bool ok() const { return c_ != nullptr; }
    // The screen's size in pixels ("1280x800"); empty when there is no display.
    std::string Screen_Size() const {
        if (!ok()) return {};
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        return std::to_string(s->width_in_pixels) + "x" + std::to_string(s->height_in_pixels);
    }
    const std::string& name() const { return name_; }
    bool started() const { return xvfb_ > 0; }

    // Starts openbox on the display (its settings and log in `folder`, no session kept) and
    // waits until it manages the screen; false when it cannot start (not installed) or does
    // not take the screen within 10 s.
    bool Start_Window_Manager(const std::string& folder) {
        if (!ok() || window_manager_ > 0) return window_manager_ > 0;
        window_manager_ = Start_Program("openbox", {"--sm-disable"},
                                        {"DISPLAY=" + name_, "XDG_CONFIG_HOME=" + folder, "XDG_CACHE_HOME=" + folder});
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        for (int i = 0; i < 500 && window_manager_ > 0; ++i) {
            if (::waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) window_manager_ = -1;
            else if (!property(root_, check).empty()) return true;
            else ::usleep(20000);
        }
        return false;
    }

    // A shown top-level window of a process: its title and its frame on the screen (the
    // window with the window manager's frame around it, as _NET_FRAME_EXTENTS gives it;
    // framed false until the manager has given it).
    struct Shown_Window {
        std::string title;
        int x = 0, y = 0, width = 0, height = 0;
        bool framed = false;
    };
    std::vector<Shown_Window> Windows_Of(pid_t pid) {
        std::vector<xcb_window_t> found;
        find_windows(root_, uint32_t(pid), found);
        const xcb_atom_t extents_atom = atom("_NET_FRAME_EXTENTS");
        std::vector<Shown_Window> shown;
        for (xcb_window_t w : found) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
            xcb_translate_coordinates_reply_t* at =
                xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
            if (g && at) {
                Shown_Window s;
                s.title = property(w, XCB_ATOM_WM_NAME);
                uint32_t e[4] = {0, 0, 0, 0};  // left, right, top, bottom
                const std::string extents = property(w, extents_atom);
                s.framed = extents.size() == sizeof e;
                if (s.framed) std::memcpy(e, extents.data(), sizeof e);
                s.x = at->dst_x - int(e[0]);
                s.y = at->dst_y - int(e[2]);
                s.width = g->width + int(e[0] + e[1]);
                s.height = g->height + int(e[2] + e[3]);
                shown.push_back(s);
            }
            free(g);
            free(at);
        }
        return shown;
    }

    // Gives the keyboard focus to the shown top-level window of process `pid` whose title
    // begins with `title` (what a window manager does for a window it shows); false while
    // there is none.
    bool Focus_Window(pid_t pid, const std::string& title) {
        std::vector<xcb_window_t> found;
        find_windows(root_, uint32_t(pid), found);
        const auto w = std::find_if(found.begin(), found.end(), [&](xcb_window_t f) {
            return property(f, XCB_ATOM_WM_NAME).rfind(title, 0) == 0;
        });
        if (w == found.end()) return false;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, *w, XCB_CURRENT_TIME);
        sync();
        return true;
    }

    // Presses the keys in order and releases them in the reverse order; returns once the
    // server has taken them. False when a key has no key code.
    bool Press(std::initializer_list<uint32_t> keysyms) {
        std::vector<uint8_t> codes;
        for (uint32_t k : keysyms) {
            codes.push_back(key_code(k));
            if (codes.back() == 0) return false;
        }
        for (uint8_t code : codes) xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        return true;
    }

    // Clicks the left mouse button at (x, y) of the client area of the shown top-level window
    // of process `pid` whose title begins with `title`, as the operator's mouse would; false
    // while there is no such window.
    bool Click(pid_t pid, const std::string& title, int x, int y) {
        std::vector<xcb_window_t> found;
        find_windows(root_, uint32_t(pid), found);
        const auto w = std::find_if(found.begin(), found.end(), [&](xcb_window_t f) {
            return property(f, XCB_ATOM_WM_NAME).rfind(title, 0) == 0;
        });
        if (w == found.end()) return false;
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, *w, root_, int16_t(x), int16_t(y)), nullptr);
        if (!at) return false;
        const int16_t rx = at->dst_x, ry = at->dst_y;
        free(at);
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, rx, ry, 0);
        sync();
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        return true;
    }

    // Moves the shown top-level window of process `pid` whose title begins with `title` so
    // that its frame's top left lands at (x, y), as a drag by its title bar leaves it (under a
    // window manager the request goes to the manager, which moves the frame); false while
    // there is no such window.
    bool Move_Window(pid_t pid, const std::string& title, int x, int y) {
        std::vector<xcb_window_t> found;
        find_windows(root_, uint32_t(pid), found);
        const auto w = std::find_if(found.begin(), found.end(), [&](xcb_window_t f) {
            return property(f, XCB_ATOM_WM_NAME).rfind(title, 0) == 0;
        });
        if (w == found.end()) return false;
        const uint32_t at[2] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(c_, *w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        sync();
        return true;
    }

    // The screen shown as several monitors, as a desktop with two outputs side by side shows
    // it to the programs (RandR 1.5 monitors, which toolkits read as screens). The server's
    // own output goes to the last monitor, so that no monitor of the whole screen is left
    // beside them. The monitors last as long as this connection: the server forgets a
    // client's monitors when it goes. False when the server cannot (no RandR 1.5).
    struct Monitor {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
        bool primary = false;
    };
    bool Set_Monitors(const std::vector<Monitor>& monitors) {
        if (!ok() || monitors.empty()) return false;
        // The version this client speaks (RRQueryVersion): 1.5 or later is needed.
        const uint32_t version[2] = {1, 6};
        std::vector<uint8_t> reply = randr_request(0, version, sizeof version);
        if (reply.size() < 16) return false;
        uint32_t major = 0, minor = 0;
        std::memcpy(&major, reply.data() + 8, 4);
        std::memcpy(&minor, reply.data() + 12, 4);
        if (major < 1 || (major == 1 && minor < 5)) return false;
        // The server's outputs (RRGetScreenResourcesCurrent): crtcs, then outputs, after 32 bytes.
        reply = randr_request(25, &root_, sizeof root_);
        if (reply.size() < 32) return false;
        uint16_t crtcs = 0, outputs = 0;
        std::memcpy(&crtcs, reply.data() + 16, 2);
        std::memcpy(&outputs, reply.data() + 18, 2);
        uint32_t output = 0;
        if (outputs > 0 && reply.size() >= 32 + 4u * (crtcs + 1u)) std::memcpy(&output, reply.data() + 32 + 4 * crtcs, 4);
        for (size_t i = 0; i < monitors.size(); ++i) {
            const Monitor& m = monitors[i];
            const bool with_output = output != 0 && i + 1 == monitors.size();
            // RRSetMonitor: the root, then the monitor (name, primary, automatic, outputs,
            // x, y, width, height, millimetres at 96 dots an inch) and its outputs.
            uint8_t body[4 + 24 + 4] = {};
            const uint32_t name = atom(m.name.c_str());
            const uint16_t n_outputs = with_output ? 1 : 0;
            const int16_t x = int16_t(m.x), y = int16_t(m.y);
            const uint16_t w = uint16_t(m.width), h = uint16_t(m.height);
            const uint32_t mm_w = uint32_t(m.width * 254 / 960), mm_h = uint32_t(m.height * 254 / 960);
            std::memcpy(body, &root_, 4);
            std::memcpy(body + 4, &name, 4);
            body[8] = m.primary ? 1 : 0;
            body[9] = 0;
            std::memcpy(body + 10, &n_outputs, 2);
            std::memcpy(body + 12, &x, 2);
            std::memcpy(body + 14, &y, 2);
            std::memcpy(body + 16, &w, 2);
            std::memcpy(body + 18, &h, 2);
            std::memcpy(body + 20, &mm_w, 4);
            std::memcpy(body + 24, &mm_h, 4);
            std::memcpy(body + 28, &output, 4);
            if (!randr_void_request(43, body, with_output ? sizeof body : sizeof body - 4)) return false;
        }
        return true;
    }

    // The colours of a rectangle of the screen as the operator sees it, row by row, each as
    // 0xRRGGBB; empty when the server does not give them (or not at 32 bits a pixel).
    std::vector<uint32_t> Screen_Pixels(int x, int y, int width, int height) {
        std::vector<uint32_t> pixels;
        if (!ok() || width <= 0 || height <= 0) return pixels;
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y), uint16_t(width),
                              uint16_t(height), ~0u),
            nullptr);
        if (r && xcb_get_image_data_length(r) == width * height * 4) {
            pixels.resize(size_t(width) * size_t(height));
            std::memcpy(pixels.data(), xcb_get_image_data(r), pixels.size() * 4);
            for (uint32_t& p : pixels) p &= 0xffffffu;
        }
        free(r);
        return pixels;
    }

private:
    // Xvfb tells the display it took on a pipe once it takes connections.
    std::string start_xvfb(const std::string& screen) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        const int write_end = ::fcntl(fds[1], F_DUPFD, 3);  // inherited: no close-on-exec
        ::close(fds[1]);
        xvfb_ = Start_Program(
            "Xvfb", {"-displayfd", std::to_string(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp"}, {});
        ::close(write_end);
        std::string number;
        if (xvfb_ > 0) {
            pollfd p{fds[0], POLLIN, 0};
            char buf[16];
            ssize_t n;
            while (::poll(&p, 1, 10000) > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) {
                number.append(buf, size_t(n));
                if (number.find('\n') != std::string::npos) break;
            }
        }
        ::close(fds[0]);
        if (number.empty() || number.back() != '\n') return {};
        number.pop_back();
        return ":" + number;
    }

    void close() {
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
    }

    static void end(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // A round trip: every request sent before it has been carried out.
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    std::string property(xcb_window_t w, xcb_atom_t name) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string v;
        if (r) v.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        free(r);
        return v;
    }

    xcb_atom_t atom(const char* name) { return Intern_Atom(c_, name); }

    // RandR requests made by hand (the library of its requests need not be installed): the
    // request of minor opcode `minor` whose body after the four header bytes is `body`.
    static xcb_extension_t* randr_extension() {
        static xcb_extension_t randr = {"RANDR", 0};
        return &randr;
    }
    bool randr_present() {
        const xcb_query_extension_reply_t* r = xcb_get_extension_data(c_, randr_extension());
        return r && r->present;
    }
    static xcb_protocol_request_t randr_protocol(uint8_t minor, bool isvoid, const void* body, size_t size,
                                                 iovec (&parts)[4], std::vector<uint8_t>& request) {
        request.assign(4 + size + (4 - size % 4) % 4, 0);
        std::memcpy(request.data() + 4, body, size);
        parts[2].iov_base = request.data();
        parts[2].iov_len = request.size();
        return xcb_protocol_request_t{1, randr_extension(), minor, uint8_t(isvoid ? 1 : 0)};
    }
    // Its reply whole; empty on an error.
    std::vector<uint8_t> randr_request(uint8_t minor, const void* body, size_t size) {
        iovec parts[4];
        std::vector<uint8_t> request;
        const xcb_protocol_request_t p = randr_protocol(minor, false, body, size, parts, request);
        if (!randr_present()) return {};
        const unsigned int seq = xcb_send_request(c_, XCB_REQUEST_CHECKED, parts + 2, &p);
        xcb_generic_error_t* e = nullptr;
        void* r = xcb_wait_for_reply(c_, seq, &e);
        std::vector<uint8_t> reply;
        if (r && !e) {
            const uint32_t extra = static_cast<const xcb_generic_reply_t*>(r)->length;
            reply.assign(static_cast<const uint8_t*>(r), static_cast<const uint8_t*>(r) + 32 + 4 * size_t(extra));
        }
        free(r);
        free(e);
        return reply;
    }
    // A request without a reply: whether it was carried out.
    bool randr_void_request(uint8_t minor, const void* body, size_t size) {
        iovec parts[4];
        std::vector<uint8_t> request;
        const xcb_protocol_request_t p = randr_protocol(minor, true, body, size, parts, request);
        if (!randr_present()) return false;
        const xcb_void_cookie_t cookie{xcb_send_request(c_, XCB_REQUEST_CHECKED, parts + 2, &p)};
        xcb_generic_error_t* e = xcb_request_check(c_, cookie);
        const bool done = e == nullptr;
        free(e);
        return done;
    }

    // The shown windows of process `pid` under `parent`, top-level first.
    void find_windows(xcb_window_t parent, uint32_t pid, std::vector<xcb_window_t>& found) {
        if (pid_atom_ == XCB_NONE) pid_atom_ = atom("_NET_WM_PID");
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
        if (!tree) return;
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        free(tree);
        for (xcb_window_t w : children) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (!shown) continue;
            const std::string owner = property(w, pid_atom_);
            uint32_t owner_pid = 0;
            if (owner.size() == 4) std::memcpy(&owner_pid, owner.data(), 4);
            if (owner_pid == pid) found.push_back(w);
            // Under a window manager the program's window sits inside the manager's frame.
            else find_windows(w, pid, found);
        }
    }

    uint8_t key_code(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const uint8_t first = setup->min_keycode, count = uint8_t(setup->max_keycode - first + 1);
        xcb_get_keyboard_mapping_reply_t* r =
            xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr);
        uint8_t code = 0;
        if (r) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
            const int per = r->keysyms_per_keycode;
            for (int i = 0; i < count * per && code == 0; ++i)
                if (syms[i] == keysym) code = uint8_t(first + i / per);
        }
        free(r);
        return code;
    }

    std::string name_;
    pid_t xvfb_ = -1;
    pid_t window_manager_ = -1;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pid_atom_ = XCB_NONE;
};

}  // namespace kestrune::bench
