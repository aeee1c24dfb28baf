#pragma once
// Every message box, question, input box and beep of the program goes through the
// Prompter in use, so tests can script the operator's answers and read what was shown.
#include <QPointer>
#include <deque>
#include <string>
#include <vector>

class QInputDialog;
class QMessageBox;
class QWidget;

namespace kestrune {

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgResult { OK, Cancel, Yes, No, Retry, Abort, Ignore };
// The button Return answers, counted in the order MsgButtons names them (OKCancel: Button1
// is OK, Button2 Cancel). Esc answers Cancel whichever is the default.
enum class MsgDefault { Button1, Button2, Button3 };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box; an empty title shows the program's title. Texts are UTF-8.
    virtual MsgResult message(const std::string& text, MsgButtons buttons = MsgButtons::OK,
                              MsgIcon icon = MsgIcon::None, const std::string& title = "",
                              MsgDefault default_button = MsgDefault::Button1) = 0;
    // An input box; returns the text entered, or "" when cancelled.
    virtual std::string input_box(const std::string& prompt, const std::string& title = "",
                                  const std::string& default_text = "") = 0;
    virtual void beep() = 0;

    // Yes/No question; true for Yes.
    bool question(const std::string& text, const std::string& title = "") {
        return message(text, MsgButtons::YesNo, MsgIcon::Question, title) == MsgResult::Yes;
    }
};

// The real prompter: QMessageBox, QInputDialog, QApplication::beep, parented to the
// active modal window (or the active window) so it always shows on top.
class QtPrompter : public Prompter {
public:
    MsgResult message(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                      MsgDefault default_button = MsgDefault::Button1) override;
    std::string input_box(const std::string& prompt, const std::string& title,
                          const std::string& default_text) override;
    void beep() override;
    // Title shown when a caller passes none.
    static std::string default_title;
    // Fill a message box or input box as message() and input_box() show them. Either is
    // made wide enough for the window manager's title bar to show the whole title beside its
    // buttons: a box sized to a short text alone cuts its title.
    static void Fill_Message_Box(QMessageBox& box, const std::string& text, MsgButtons buttons, MsgIcon icon,
                                 const std::string& title, MsgDefault default_button = MsgDefault::Button1);
    static void Fill_Input_Box(QInputDialog& box, const std::string& prompt, const std::string& title,
                               const std::string& default_text);
    // Width, in pixels, a window needs for its title bar to show `title` whole.
    static int Title_Width(const std::string& title);
};

// A prompter for tests: records every call and answers from a script. With no scripted
// answer, a message answers its first button (OK or Yes ...) and an input box its default.
class RecordingPrompter : public Prompter {
public:
    struct Call {
        enum Kind { Message, Input, Beep } kind;
        std::string text;
        std::string title;
        MsgButtons buttons = MsgButtons::OK;
        MsgIcon icon = MsgIcon::None;
        MsgDefault default_button = MsgDefault::Button1;
    };
    MsgResult message(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                      MsgDefault default_button = MsgDefault::Button1) override;
    std::string input_box(const std::string& prompt, const std::string& title,
                          const std::string& default_text) override;
    void beep() override;

    std::vector<Call> calls;
    std::deque<MsgResult> answers;
    std::deque<std::string> inputs;

    int beeps() const;
    int messages() const;
    // Text of the last message box, "" when none was shown.
    std::string last_message() const;
    // True when some message box's text contains `part`.
    bool shown(const std::string& part) const;
    void clear() { calls.clear(); }
};

// While it lives, the boxes the QtPrompter shows with no modal window open belong to
// `owner`'s window: a box asked on a window's behalf shows over it, also before the window
// system has made that window active again (right after a dialog of its own closed).
class Prompter_Owner_Scope {
public:
    explicit Prompter_Owner_Scope(QWidget* owner);
    ~Prompter_Owner_Scope();
    Prompter_Owner_Scope(const Prompter_Owner_Scope&) = delete;
    Prompter_Owner_Scope& operator=(const Prompter_Owner_Scope&) = delete;

private:
    QPointer<QWidget> previous_;
};

// The prompter in use. Defaults to a QtPrompter; set_prompter(nullptr) restores it.
Prompter& prompter();
void set_prompter(Prompter* p);

}  // namespace kestrune
