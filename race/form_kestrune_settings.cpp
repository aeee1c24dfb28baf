/*
 * Keeps one non-modal settings dialog in a guarded pointer, created hidden on first use and filled
 * from the program-wide delays and the settings file. Each check box toggle writes its key as "1"
 * or "0". Each delay box change strips the text to digits, writes its key and reloads the
 * compensations, through the race window when there is one. A key filter on the three delay boxes
 * drops any typed character other than a digit, backspace or tab. Closing the dialog deletes it,
 * so the pointer goes null and the next reader builds and fills it again.
 */
#include "race/form_kestrune_settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/settings.h"
#include "header/xml_text.h"
#include "platform/prompter.h"
#include "race/compensations.h"
#include "race/form_kestrune.h"

namespace kestrune {

namespace {

// Guarded pointer: Qt sets it to null when the dialog is deleted on close, so Loaded() then
// returns nullptr and Load() builds a new dialog.
QPointer<Form_Kestrune_settings> g_settings;

// The location handed to Trap for a handler of this form, built by Of_Form from the handler's
// name.
std::string location(const char* proc) { return Of_Form(proc, "Form_Kestrune_settings"); }

// A stored switch: a whole number other than 0 ticks the box; anything else clears it.
bool switch_value(const std::string& text) {
    // Text that is_numeric rejects reads as cleared without reaching the parse.
    if (!xmltext::is_numeric(text)) return false;
    try {
        // Any exception from the parse is traced as dropped and reads as cleared; it never reaches
        // the caller.
        return xmltext::parse_number(text, INT32_MIN, INT32_MAX) != 0;
    } catch (...) {
        Trace_Dropped_Error("Form_Kestrune_settings, a stored switch");
        return false;
    }
}

// The character a key press types, as the delay boxes' key filter sees it: none for an
// editing key (Delete, although X11 gives it the text "\x7f"), the control character of a
// Ctrl+letter (Ctrl+V is character 22, whatever text the platform gives it), otherwise the
// first character of its text.
std::optional<QChar> typed_character(const QKeyEvent& k) {
    // Delete is tested first so that its X11 text is not taken as a typed character and dropped.
    if (k.key() == Qt::Key_Delete) return std::nullopt;
    // Ctrl+A to Ctrl+Z give 1 to 26: Ctrl+V gives Key_V - Key_A + 1 = 22 and is dropped by the
    // filter, while Ctrl+H (8) and Ctrl+I (9) pass as backspace and tab.
    if ((k.modifiers() & Qt::ControlModifier) && k.key() >= Qt::Key_A && k.key() <= Qt::Key_Z)
        return QChar(k.key() - Qt::Key_A + 1);
    const QString text = k.text();
    // Keys with no text, such as arrows, Home or a lone Shift, give no character and pass
    // unfiltered.
    if (text.isEmpty()) return std::nullopt;
    return text.at(0);
}

}  // namespace

Form_Kestrune_settings* Form_Kestrune_settings::Loaded() { return g_settings.data(); }

// The dialog is set in g_settings and registered before Form_Load, so a handler fired while the
// dialog is filled already finds it loaded.
Form_Kestrune_settings* Form_Kestrune_settings::Load() {
    if (!g_settings) {
        auto* d = new Form_Kestrune_settings(Form_Kestrune::Instance());
        g_settings = d;
        Register_Window(d);
        // Form_Load runs after the constructor has made the connections, so its setText and
        // setChecked calls fire the handlers and write keys back to the settings file.
        d->Form_Load();
    }
    return g_settings.data();
}

// show() does not block, so the caller goes on at once. raise() brings an already open dialog to
// the front.
void Form_Kestrune_settings::Show_Settings(QWidget*) {
    Form_Kestrune_settings* d = Load();
    d->show();
    d->raise();
}

// Each switch reader loads the dialog hidden when needed, so the first read fills the boxes from
// the settings file before answering.
bool Form_Kestrune_settings::Auto_init_On() { return Load()->Check_Auto_init->isChecked(); }
bool Form_Kestrune_settings::Open_after_finish_On() {
    return Load()->Check_open_after_finish->isChecked();
}
bool Form_Kestrune_settings::Print_dialog_On() { return Load()->Check_print_dialog->isChecked(); }

Form_Kestrune_settings::Form_Kestrune_settings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Kestrune_settings"));
    setWindowTitle(QStringLiteral("Kestrune HDMI Settings"));
    setModal(false);
    // Hide calls close(), which deletes the dialog because of this attribute.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    Frame_various = new QGroupBox(QStringLiteral("Various settings"), this);
    Frame_various->setObjectName(QStringLiteral("Frame_various"));
    auto* various = new QVBoxLayout(Frame_various);
    auto check = [&](const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), Frame_various);
        c->setObjectName(QString::fromLatin1(name));
        various->addWidget(c);
        return c;
    };
    Check_Auto_init = check("Check_Auto_init", "Automatically initiate file on start signal");
    Check_print_dialog = check("Check_print_dialog", "Show printer dialog on Print commands");
    Check_open_after_finish =
        check("Check_open_after_finish", "Automatically open last heat after Heat Finish");
    layout->addWidget(Frame_various);

    // maxLength caps what can be typed. The event filter sends each key press of the box to this
    // dialog's eventFilter.
    auto delay_box = [&](QWidget* parent_frame, const char* name) {
        auto* t = new QLineEdit(parent_frame);
        t->setObjectName(QString::fromLatin1(name));
        t->setMaximumWidth(90);
        t->setMaxLength(kMaxDelayDigits);
        t->installEventFilter(this);
        return t;
    };
    auto* row = new QHBoxLayout;
    Frame_Box_delay = new QGroupBox(QStringLiteral("Box delay ms"), this);
    Frame_Box_delay->setObjectName(QStringLiteral("Frame_Box_delay"));
    auto* box_layout = new QVBoxLayout(Frame_Box_delay);
    Text_Box_delay = delay_box(Frame_Box_delay, "Text_Box_delay");
    box_layout->addWidget(Text_Box_delay);
    row->addWidget(Frame_Box_delay);

    Frame_video_pipe = new QGroupBox(QStringLiteral("Video pipe camera delay ms"), this);
    Frame_video_pipe->setObjectName(QStringLiteral("Frame_video_pipe"));
    auto* pipe = new QGridLayout(Frame_video_pipe);
    Label_cameras = new QLabel(QStringLiteral("Goal              Split"), Frame_video_pipe);
    Label_cameras->setObjectName(QStringLiteral("Label_cameras"));
    Text_goalcam_delay = delay_box(Frame_video_pipe, "Text_goalcam_delay");
    Text_splitcam_delay = delay_box(Frame_video_pipe, "Text_splitcam_delay");
    pipe->addWidget(Label_cameras, 0, 0, 1, 2);
    pipe->addWidget(Text_goalcam_delay, 1, 0);
    pipe->addWidget(Text_splitcam_delay, 1, 1);
    row->addWidget(Frame_video_pipe);
    layout->addLayout(row);

    Command_hide = new QPushButton(QStringLiteral("Hide"), this);
    Command_hide->setObjectName(QStringLiteral("Command_hide"));
    layout->addWidget(Command_hide, 0, Qt::AlignRight);

    // toggled, not clicked, so a setChecked from Form_Load that changes the box also writes its
    // key.
    connect(Check_Auto_init, &QCheckBox::toggled, this, [this] { Check_Auto_init_Click(); });
    connect(Check_open_after_finish, &QCheckBox::toggled, this,
            [this] { Check_open_after_finish_Click(); });
    connect(Check_print_dialog, &QCheckBox::toggled, this, [this] { Check_print_dialog_Click(); });
    connect(Command_hide, &QPushButton::clicked, this, [this] { Command_hide_Click(); });
    // textChanged also fires on setText. Delay_Changed relies on this to write the key after it
    // strips a box.
    connect(Text_Box_delay, &QLineEdit::textChanged, this, [this] { Text_Box_delay_Change(); });
    connect(Text_goalcam_delay, &QLineEdit::textChanged, this, [this] { Text_goalcam_delay_Change(); });
    connect(Text_splitcam_delay, &QLineEdit::textChanged, this,
            [this] { Text_splitcam_delay_Change(); });
}

Form_Kestrune_settings::~Form_Kestrune_settings() = default;

void Form_Kestrune_settings::Form_Load() {
    // Each box starts empty, so showing the value counts as a change: the three keys are
    // written and the delays reloaded.
    Text_goalcam_delay->setText(QString::number(g_Goal_Compensation));
    Text_splitcam_delay->setText(QString::number(g_Split_Compensation));
    Text_Box_delay->setText(QString::number(g_Box_Delay));
    // A missing key reads as "0". Setting an unchecked box to unchecked emits no toggled, so
    // nothing is written in that case.
    Check_open_after_finish->setChecked(
        switch_value(Read_INI("Settings", "open_after_finish", g_ini_File_Path, "0")));
    Check_print_dialog->setChecked(
        switch_value(Read_INI("Settings", "show_printer_dialog", g_ini_File_Path, "0")));
    Check_Auto_init->setChecked(switch_value(Read_INI("Settings", "auto_init", g_ini_File_Path, "0")));
}

// Writes "1" or "0", which switch_value reads back as ticked or cleared.
void Form_Kestrune_settings::Check_Clicked(QCheckBox* box, const char* key) {
    Write_INI("Settings", key, box->isChecked() ? "1" : "0", g_ini_File_Path);
}

void Form_Kestrune_settings::Check_Auto_init_Click() { Check_Clicked(Check_Auto_init, "auto_init"); }
void Form_Kestrune_settings::Check_open_after_finish_Click() {
    Check_Clicked(Check_open_after_finish, "open_after_finish");
}
void Form_Kestrune_settings::Check_print_dialog_Click() {
    Check_Clicked(Check_print_dialog, "show_printer_dialog");
}

// The dialog is deleted here; the next switch reader or Show_Settings builds it again.
void Form_Kestrune_settings::Command_hide_Click() { close(); }

void Form_Kestrune_settings::Delay_Changed(QLineEdit* box, const char* key, const char* proc) {
    Trap(location(proc), [&] {
        const QString text = box->text();
        QString digits;
        // Keeps the ASCII digits in order, then at most kMaxDelayDigits of them. For example,
        // "12a34" becomes "1234": a beep, then setText, which re-enters with text that equals its
        // own digits, and that text is written.
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        digits.truncate(kMaxDelayDigits);
        if (digits != text) {
            // Pasted or dropped text: keep its digits. The change this makes writes the key.
            prompter().beep();
            box->setText(digits);
            return;
        }
        Write_INI("Settings", key, text.toStdString(), g_ini_File_Path);
        // With no race window, the compensations are loaded straight from the settings, under
        // their own trap at the race window's location.
        if (Form_Kestrune* race = Form_Kestrune::Instance())
            race->Load_Compensations();
        else
            Trap(Race_Window_Location("Load_Compensations"), [] { Load_Compensations_From_Settings(); });
    });
}

void Form_Kestrune_settings::Text_Box_delay_Change() {
    Delay_Changed(Text_Box_delay, "Box_delay", "Text_Box_delay_Change");
}
void Form_Kestrune_settings::Text_goalcam_delay_Change() {
    Delay_Changed(Text_goalcam_delay, "goal_compensation", "Text_goalcam_delay_Change");
}
void Form_Kestrune_settings::Text_splitcam_delay_Change() {
    Delay_Changed(Text_splitcam_delay, "split_compensation", "Text_splitcam_delay_Change");
}

bool Form_Kestrune_settings::eventFilter(QObject* watched, QEvent* e) {
    // Only key presses on the three delay boxes are filtered; every other event goes to the base
    // class.
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    const char* proc = watched == Text_Box_delay       ? "Text_Box_delay_KeyPress"
                       : watched == Text_goalcam_delay ? "Text_goalcam_delay_KeyPress"
                       : watched == Text_splitcam_delay ? "Text_splitcam_delay_KeyPress"
                                                        : nullptr;
    if (!proc) return QDialog::eventFilter(watched, e);
    bool drop = false;
    Trap(location(proc), [&] {
        auto* k = static_cast<QKeyEvent*>(e);
        // Alt combinations pass through unfiltered.
        if (k->modifiers() & Qt::AltModifier) return;  // menu keys type nothing
        const std::optional<QChar> c = typed_character(*k);
        if (!c) return;  // editing keys without a character are not filtered
        const bool digit = *c >= QLatin1Char('0') && *c <= QLatin1Char('9');
        // Characters 8 (backspace) and 9 (tab) pass along with the digits.
        const bool control = *c == QChar(8) || *c == QChar(9);
        if (digit || control) return;
        drop = true;
        prompter().beep();
    });
    // Returning true consumes the key, so the line edit never sees a dropped character.
    return drop;
}

}  // namespace kestrune
