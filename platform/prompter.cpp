#include "platform/prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace kestrune {

std::string QtPrompter::default_title = "Kestrune";

namespace {
QWidget* dialog_parent() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

MsgResult from_qt(int r) {
    switch (r) {
        case QMessageBox::Ok: return MsgResult::OK;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        case QMessageBox::Abort: return MsgResult::Abort;
        case QMessageBox::Ignore: return MsgResult::Ignore;
        default: return MsgResult::Cancel;
    }
}
}  // namespace

MsgResult QtPrompter::message(const std::string& text, MsgButtons buttons, MsgIcon icon,
                              const std::string& title) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MsgResult::Cancel;
    QMessageBox box(dialog_parent());
    box.setWindowTitle(QString::fromStdString(title.empty() ? default_title : title));
    box.setTextFormat(Qt::PlainText);  // names from files are shown as typed, never as markup
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
    }
    switch (buttons) {
        case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
        case MsgButtons::AbortRetryIgnore:
            box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            break;
    }
    return from_qt(box.exec());
}

std::string QtPrompter::input_box(const std::string& prompt, const std::string& title,
                                  const std::string& default_text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return "";
    bool ok = false;
    QString s = QInputDialog::getText(dialog_parent(),
                                      QString::fromStdString(title.empty() ? default_title : title),
                                      QString::fromStdString(prompt), QLineEdit::Normal,
                                      QString::fromStdString(default_text), &ok);
    return ok ? s.toStdString() : std::string();
}

void QtPrompter::beep() { QApplication::beep(); }

MsgResult RecordingPrompter::message(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                     const std::string& title) {
    calls.push_back({Call::Message, text, title, buttons, icon});
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        case MsgButtons::RetryCancel: return MsgResult::Retry;
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        default: return MsgResult::OK;
    }
}

std::string RecordingPrompter::input_box(const std::string& prompt, const std::string& title,
                                         const std::string& default_text) {
    calls.push_back({Call::Input, prompt, title});
    if (!inputs.empty()) {
        std::string s = inputs.front();
        inputs.pop_front();
        return s;
    }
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

std::string RecordingPrompter::last_message() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == Call::Message) return it->text;
    return "";
}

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
void set_prompter(Prompter* p) { g_prompter = p ? p : &g_qt_prompter; }

}  // namespace kestrune
