#pragma once
// A virtual X server for the benchmarks that run the program itself: Xvfb on a display it
// chooses (1280x800, 24-bit), or a display given to the benchmark; the operator's keys go
// to it through XTest, as the keyboard's would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace kestrune::bench {

// Key symbols the benchmarks press.
inline constexpr uint32_t kKeyTab = 0xff09, kKeySpace = 0x0020, kKeyControl = 0xffe3, kKeyX = 0x0078;

class Virtual_Display {
public:
    // `given`: a display to use (":N"); empty starts Xvfb. ok() is false when neither works
    // (Xvfb not installed, no XTest).
    explicit Virtual_Display(const std::string& given) {
        name_ = given.empty() ? start_xvfb() : given;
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
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
    }
    Virtual_Display(const Virtual_Display&) = delete;
    Virtual_Display& operator=(const Virtual_Display&) = delete;

    bool ok() const { return c_ != nullptr; }
    const std::string& name() const { return name_; }
    bool started() const { return xvfb_ > 0; }

    // Gives the keyboard focus to the shown top-level window of process `pid` whose title
    // begins with `title` (what a window manager does for a window it shows); false while
    // there is none.
    bool Focus_Window(pid_t pid, const std::string& title) {
        const xcb_window_t w = find_window(root_, uint32_t(pid), title);
        if (w == XCB_NONE) return false;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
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

private:
    // Xvfb tells the display it took on a pipe once it takes connections.
    std::string start_xvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        const int write_end = ::fcntl(fds[1], F_DUPFD, 3);  // inherited: no close-on-exec
        ::close(fds[1]);
        const std::string fd_text = std::to_string(write_end);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&xvfb_, "Xvfb", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(write_end);
        std::string number;
        if (rc == 0) {
            pollfd p{fds[0], POLLIN, 0};
            char buf[16];
            ssize_t n;
            while (::poll(&p, 1, 10000) > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) {
                number.append(buf, size_t(n));
                if (number.find('\n') != std::string::npos) break;
            }
        } else {
            xvfb_ = -1;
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

    xcb_window_t find_window(xcb_window_t parent, uint32_t pid, const std::string& title) {
        if (pid_atom_ == XCB_NONE) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
            if (r) pid_atom_ = r->atom;
            free(r);
        }
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
        if (!tree) return XCB_NONE;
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
            if (owner_pid == pid && property(w, XCB_ATOM_WM_NAME).rfind(title, 0) == 0) return w;
            // Under a window manager the program's window sits inside the manager's frame.
            if (const xcb_window_t inner = find_window(w, pid, title); inner != XCB_NONE) return inner;
        }
        return XCB_NONE;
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
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pid_atom_ = XCB_NONE;
};

}  // namespace kestrune::bench
