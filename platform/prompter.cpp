/*
 * Shows message and input boxes through Qt, or records them for tests, behind the one Prompter
 * that prompter() returns. QtPrompter fills a QMessageBox or QInputDialog from the caller's text,
 * buttons, icon and default, and widens it so the title fits. It parents each box on the modal
 * dialog, the scoped owner or the active window. Prompter_Owner_Scope sets that owner for the
 * length of a scope. RecordingPrompter logs each call and answers from queued replies or a fixed
 * default, and set_prompter swaps it in.
 */
#include "platform/prompter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <vector>

namespace kestrune {

std::string QtPrompter::default_title = "Kestrune";

namespace {
// A QPointer, so an owner deleted while its scope is still open reads as null and dialog_parent
// falls through to the active window.
QPointer<QWidget>& owner_slot() {
    static QPointer<QWidget> owner;
    return owner;
}

QWidget* dialog_parent() {
    // Without a QApplication there is no parent; message and input_box make the same check and
    // return before building a box.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // A dialog already on screen comes first, so a box raised from it stacks above it.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* owner = owner_slot()) return owner->window();
    return QApplication::activeWindow();
}

// A box's buttons in the order MsgButtons names them.
std::vector<QMessageBox::StandardButton> standard_buttons(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK: return {QMessageBox::Ok};
        case MsgButtons::OKCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
        case MsgButtons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
        case MsgButtons::YesNoCancel: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case MsgButtons::RetryCancel: return {QMessageBox::Retry, QMessageBox::Cancel};
        case MsgButtons::AbortRetryIgnore: return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    }
    // Reached only for a value outside the enum; the box then shows OK alone.
    return {QMessageBox::Ok};
}

MsgResult from_qt(int r) {
    switch (r) {
        case QMessageBox::Ok: return MsgResult::OK;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        case QMessageBox::Abort: return MsgResult::Abort;
        case QMessageBox::Ignore: return MsgResult::Ignore;
        // Cancel also covers any other result, such as a box closed without a listed button.
        default: return MsgResult::Cancel;
    }
}
}  // namespace

int QtPrompter::Title_Width(const std::string& title) {
    // Window managers draw the title in a bold face of about the interface's size, beside
    // the window's icon and its minimise, maximise and close buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // Example: with a font 16 px high a button is 24 px, so the width is the title's advance plus
    // 96 for the four buttons plus 32, capped at the screen's available width.
    const int button = fm.height() + 8;
    int width = fm.horizontalAdvance(QString::fromStdString(title)) + 4 * button + 2 * fm.height();
    if (const QScreen* s = QGuiApplication::primaryScreen()) width = std::min(width, s->availableGeometry().width());
    return width;
}

void QtPrompter::Fill_Message_Box(QMessageBox& box, const std::string& text, MsgButtons buttons, MsgIcon icon,
                                  const std::string& title, MsgDefault default_button) {
    // An empty title falls back to default_title, and the width is measured on the title actually
    // shown.
    const std::string shown_title = title.empty() ? default_title : title;
    box.setWindowTitle(QString::fromStdString(shown_title));
    box.setTextFormat(Qt::PlainText);  // names from files are shown as typed, never as markup
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
    }
    const std::vector<QMessageBox::StandardButton> shown = standard_buttons(buttons);
    QMessageBox::StandardButtons all;
    // The buttons are set as one flag set, so Qt chooses their on-screen order; shown keeps the
    // MsgButtons order for picking the default.
    for (QMessageBox::StandardButton b : shown) all |= b;
    box.setStandardButtons(all);
    // Return answers the default button the caller names (the first when it names one the
    // box does not have); Esc is left to answer Cancel.
    const size_t index = size_t(default_button);
    // Example: an index of 2 on a YesNo box is past its two buttons, so Yes becomes the default.
    box.setDefaultButton(shown[index < shown.size() ? index : 0]);
    // A message box fixes its own size from its layout whenever it is shown, so the room for
    // the title goes into the layout: an empty row as wide as the title bar needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Title_Width(shown_title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void QtPrompter::Fill_Input_Box(QInputDialog& box, const std::string& prompt, const std::string& title,
                                const std::string& default_text) {
    box.setWindowTitle(QString::fromStdString(title.empty() ? default_title : title));
    box.setLabelText(QString::fromStdString(prompt));
    box.setTextEchoMode(QLineEdit::Normal);
    box.setTextValue(QString::fromStdString(default_text));
    const QSize hint = box.sizeHint();
    // The box is only ever widened: it takes the larger of the dialog's size hint and the title
    // width.
    box.resize(std::max(hint.width(), Title_Width(box.windowTitle().toStdString())), hint.height());
}

MsgResult QtPrompter::message(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                              MsgDefault default_button) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MsgResult::Cancel;
    QMessageBox box(dialog_parent());
    Fill_Message_Box(box, text, buttons, icon, title, default_button);
    // exec runs a nested event loop until the box closes; the StandardButton it returns is mapped
    // back through from_qt.
    return from_qt(box.exec());
}

std::string QtPrompter::input_box(const std::string& prompt, const std::string& title,
                                  const std::string& default_text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return "";
    QInputDialog box(dialog_parent());
    Fill_Input_Box(box, prompt, title, default_text);
    // A cancelled dialog yields an empty string, the same as having no GUI, so callers cannot tell
    // an empty entry from a cancel.
    return box.exec() == QDialog::Accepted ? box.textValue().toStdString() : std::string();
}

void QtPrompter::beep() { QApplication::beep(); }

// Saves the current owner before replacing it, so nested scopes unwind back through each earlier
// owner in turn.
Prompter_Owner_Scope::Prompter_Owner_Scope(QWidget* owner) : previous_(owner_slot()) { owner_slot() = owner; }

Prompter_Owner_Scope::~Prompter_Owner_Scope() { owner_slot() = previous_; }

MsgResult RecordingPrompter::message(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                     const std::string& title, MsgDefault default_button) {
    calls.push_back({Call::Message, text, title, buttons, icon, default_button});
    // Queued answers are used first, in order; once they run out, each button set has a fixed
    // reply.
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    switch (buttons) {
        case MsgButtons::YesNo:
        // Without queued answers, Yes/No boxes answer Yes, Retry boxes Retry, Abort boxes Abort,
        // and OK and OKCancel boxes OK.
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        case MsgButtons::RetryCancel: return MsgResult::Retry;
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        default: return MsgResult::OK;
    }
}

std::string RecordingPrompter::input_box(const std::string& prompt, const std::string& title,
                                         const std::string& default_text) {
    // Input calls record only the prompt and title; buttons, icon and default are not recorded.
    calls.push_back({Call::Input, prompt, title});
    if (!inputs.empty()) {
        std::string s = inputs.front();
        inputs.pop_front();
        return s;
    }
    // With no queued input, the prompt is answered with its default text.
    return default_text;
}

void RecordingPrompter::beep() { calls.push_back({Call::Beep, "", ""}); }

int RecordingPrompter::beeps() const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == Call::Beep;
    return n;
}

int RecordingPrompter::messages() const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == Call::Message;
    return n;
}

// Searches from the newest call and skips inputs and beeps; returns "" when no message was shown.
std::string RecordingPrompter::last_message() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == Call::Message) return it->text;
    return "";
}

// Matches a substring of any recorded message, not only the last.
bool RecordingPrompter::shown(const std::string& part) const {
    for (const auto& c : calls)
        if (c.kind == Call::Message && c.text.find(part) != std::string::npos) return true;
    return false;
}

namespace {
QtPrompter g_qt_prompter;
Prompter* g_prompter = &g_qt_prompter;
}  // namespace

Prompter& prompter() { return *g_prompter; }
// A null argument puts the Qt prompter back, so g_prompter is never null.
void set_prompter(Prompter* p) { g_prompter = p ? p : &g_qt_prompter; }

}  // namespace kestrune
