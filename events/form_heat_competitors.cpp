// The heat-competitor editor.
#include "events/form_heat_competitors.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/window_helpers.h"
#include "core/errors.h"
#include "core/form_registry.h"
#include "core/trace.h"
#include "events/form_kest_results.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// The one editor that may be open. Being a QPointer, it becomes null once the editor is deleted on
// close, so Loaded and Open then see no editor.
QPointer<Form_heat_competitors> g_editor;

// Hands the body to Trap, labelled with the procedure name followed by this form's name. Each
// handler below passes its own name.
bool trap(const char* proc, const std::function<void()>& body) {
    return Trap(std::string(proc) + " of Form Form_heat_competitors", body);
}

}  // namespace

Form_heat_competitors* Form_heat_competitors::Loaded() { return g_editor; }

// The checks run in a set order. An editor already open wins, even before the recording is looked
// at. Without a viewed recording there is a beep; with a read-only one there is a message. Both of
// those return nullptr and create nothing.
Form_heat_competitors* Form_heat_competitors::Open(QWidget* owner, Results_Link& link) {
    if (g_editor) {
        g_editor->raise();
        g_editor->activateWindow();
        return g_editor;
    }
    cls_VideoFile_handler* file = link.Viewed_Recording();
    if (!file) {
        prompter().beep();
        return nullptr;
    }
    if (file->Read_only()) {
        prompter().message("File is Read Only!\r\nThis file can't be changed", MsgButtons::OK);
        return nullptr;
    }
    // The constructor stores itself in g_editor, so a second Open while this editor lives only
    // raises it.
    auto* editor = new Form_heat_competitors(owner, link);
    editor->show();
    return editor;
}

Form_heat_competitors::Form_heat_competitors(QWidget* owner, Results_Link& link)
    : QWidget(owner, Qt::Window), link_(link) {
    g_editor = this;
    setObjectName(QStringLiteral("Form_heat_competitors"));
    setWindowTitle(QStringLiteral("Heat competitors"));
    // Closing deletes the widget, and that deletion is what clears g_editor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each text box keeps to Cls_XML_header::Max_User_Text characters and is at least 260 pixels
    // wide.
    auto line = [&](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        Limit_Characters(e, Cls_XML_header::Max_User_Text);
        e->setMinimumWidth(260);
        return e;
    };
    Text_heat_name = line(QStringLiteral("Text_heat_name"));
    form->addRow(QStringLiteral("Heat name"), Text_heat_name);
    connect(Text_heat_name, &QLineEdit::textChanged, this, [this] { Text_heat_name_Change(); });
    // Array slot i is shown as row i + 1. The lambda captures i by value, so Text_dog_name_Change
    // gets 0 to 5.
    for (int i = 0; i < 6; ++i) {
        Text_dog_name[size_t(i)] = line(QStringLiteral("Text_dog_name_%1").arg(i));
        form->addRow(QString::number(i + 1), Text_dog_name[size_t(i)]);
        connect(Text_dog_name[size_t(i)], &QLineEdit::textChanged, this, [this, i] { Text_dog_name_Change(i); });
    }
    column->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    Command_OK = new QPushButton(QStringLiteral("OK"), this);
    Command_OK->setObjectName(QStringLiteral("Command_OK"));
    connect(Command_OK, &QPushButton::clicked, this, [this] { Command_OK_Click(); });
    row->addWidget(Command_OK);
    column->addLayout(row);
    // Remembers which recording was opened, so that Edited can refuse a different one later.
    if (cls_VideoFile_handler* file = link_.Viewed_Recording()) file_name_ = file->File_name();
    // Runs after every textChanged connection exists. The setText calls it makes fire those
    // signals, and loading_ turns them away.
    load_Dog_Names();
    Register_Window(this);
}

Form_heat_competitors::~Form_heat_competitors() = default;

cls_VideoFile_handler* Form_heat_competitors::Edited() {
    cls_VideoFile_handler* file = link_.Viewed_Recording();
    // Returns the viewed recording only while its file name still equals the one taken at
    // construction. If the race window has moved to another recording, or to none, edits are not
    // made to the wrong file.
    return file && file->File_name() == file_name_ ? file : nullptr;
}

void Form_heat_competitors::load_Dog_Names() {
    trap("load_Dog_Names", [&] {
        cls_VideoFile_handler* file = Edited();
        if (!file) return;
        // The Done guard clears loading_ on any way out of the lambda, including an exception
        // caught by Trap.
        loading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{loading_};
        Text_heat_name->setText(QString::fromStdString(file->Kest_Heat_Name()));
        for (int16_t box = 1; box <= 6; ++box)
            Text_dog_name[size_t(box - 1)]->setText(QString::fromStdString(file->Kest_Dog_name(box)));
    });
    // Cleared after loading, even when no recording was found, so a freshly loaded editor has
    // nothing to write.
    changed_ = false;
}

void Form_heat_competitors::Text_heat_name_Change() {
    if (loading_) return;
    trap("Text_heat_name_Change", [&] {
        cls_VideoFile_handler* file = Edited();
        if (!file) return;
        // Only the header document in memory changes here; Write_Edit does the file write.
        file->Kest_Heat_Name(Text_heat_name->text().toStdString());
        changed_ = true;
    });
}

void Form_heat_competitors::Text_dog_name_Change(int index) {
    // Indices outside 0 to 5 are ignored. The box number is index + 1, so index 2 is box 3.
    if (loading_ || index < 0 || index > 5) return;
    trap("Text_dog_name_Change", [&] {
        cls_VideoFile_handler* file = Edited();
        if (!file) return;
        file->Kest_Dog_name(static_cast<int16_t>(index + 1), Text_dog_name[size_t(index)]->text().toStdString());
        changed_ = true;
    });
}

// Reloads, sorts and redraws, so the results window shows the names as the header now holds them.
void Form_heat_competitors::Show_Results() {
    link_.Load_Result_Array();
    link_.Sort_Result_Array();
    link_.Display_Result_Array();
}

bool Form_heat_competitors::Write_Edit() {
    // Nothing changed means success, and the file is not touched.
    if (!changed_) return true;
    bool stored = false;
    trap("Write_Edit", [&] {
        cls_VideoFile_handler* file = Edited();
        // The recording has gone. changed_ is cleared so that a later close does not report it
        // again, and stored stays false.
        if (!file) {
            Trace("*Form_heat_competitors: ", file_name_, " is no longer open; the names are not written");
            prompter().message("The recording is no longer open; the names were not written:\r\n" + file_name_);
            changed_ = false;
            return;
        }
        // Every name as it stands in the editor (a failed write elsewhere may have put the
        // document back since it was typed), then one write.
        file->Kest_Heat_Name(Text_heat_name->text().toStdString());
        for (int16_t box = 1; box <= 6; ++box)
            file->Kest_Dog_name(box, Text_dog_name[size_t(box - 1)]->text().toStdString());
        // On a failed write changed_ stays true. Command_OK_Click uses that to keep the editor
        // open.
        stored = Write_Header_Or_Restore(*file);
        if (stored) changed_ = false;
        // Runs whether or not the write succeeded.
        Show_Results();
    });
    return stored;
}

void Form_heat_competitors::Command_OK_Click() {
    // A write that failed keeps the editor open with what was typed.
    if (!Write_Edit() && changed_) return;
    close();
}

void Form_heat_competitors::closeEvent(QCloseEvent* e) {
    // After a successful OK, changed_ is already false, so this returns at once. The close goes on
    // whatever Write_Edit returns.
    Write_Edit();
    changed_ = false;
    QWidget::closeEvent(e);
}

}  // namespace kestrune
