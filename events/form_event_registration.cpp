/*
 * The event registration window edits one event file: its name, day and one heat at a time (name,
 * start time, length and six dog boxes), over the Event_Document held in m_Event_DOM. Text boxes
 * write into the document through store(), which sets m_Changed. The event name, day and dog boxes
 * store on every change; the three heat fields store when they lose focus. XML_to_File writes the
 * whole document to g_Current_Event_File by atomic replacement, and only when something changed.
 * It is called when a heat or dog box loses focus, when the heat is stepped down, when another of
 * the program's windows is activated, and when the window closes. The current file path is kept in
 * the settings file and in g_Current_Event_File, and Form_Load reopens it. m_Loading blocks
 * store() while boxes are filled from the document, and m_Event_Open blocks editing when no file
 * is open.
 */
#include "events/form_event_registration.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <variant>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/paint_box.h"
#include "core/printing.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_print.h"
#include "events/form_kestrune_speakercard.h"
#include "events/import_dogs.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "core/window_helpers.h"
#include "header/xml_text.h"

namespace kestrune {

namespace {

// Used both as the window's object name and as the form part of every error location.
const char* const kForm = "Form_event_registration";
const char* const kNoEventFile = "No event file";

// The one loaded window; Load returns it rather than making another.
Form_event_registration* g_form = nullptr;
// Called by Form_Load when the settings say "N/A", after g_Event_File_Loaded is cleared; set
// through set_Display_Heat_Data.
std::function<void()> g_display_heat_data;

// When set through set_open_file_dialog, it answers every open-file request in place of the Qt
// dialog.
Open_File_Dialog g_open_dialog;

std::string qt_dialog(QWidget* owner, const std::string& title, const std::string& folder,
                      const std::string& filter) {
    // QFileDialog returns an empty string on cancel, and every caller treats "" as "nothing
    // chosen".
    return QFileDialog::getOpenFileName(owner, QString::fromStdString(title), QString::fromStdString(folder),
                                        QString::fromStdString(filter))
        .toStdString();
}

std::string ask_open_file(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter) {
    return g_open_dialog ? g_open_dialog(owner, title, folder, filter) : qt_dialog(owner, title, folder, filter);
}

// Both "" and "N/A" count as no file, so XML_to_File never writes under either name.
bool no_event_file(const std::string& path) { return path.empty() || path == "N/A"; }

// Well-formed is not enough for an event file: its text must read in the encoding it
// declares, or every name would be shown, recorded and saved wrong. Empty when it reads
// (or cannot be read at all: the validation says so), else the reason.
std::string encoding_problem(const std::string& path) {
    std::string bytes, reason;
    // An unreadable file yields no problem here, because Validate_XML_file has already judged it.
    if (!Read_Whole_File(path, bytes, reason)) return std::string();
    // The variant holds the reason string when the bytes do not decode in the encoding their
    // declaration names.
    auto decoded = xmltext::decode_declared(bytes);
    if (auto* problem = std::get_if<std::string>(&decoded)) return *problem;
    return std::string();
}

// The up-down: its arrows (and the arrow keys) move the value and report which one was used.
class Heat_UpDown : public QSpinBox {
public:
    // Run after the value has changed, so value() already holds the new heat.
    std::function<void()> on_up;
    std::function<void()> on_down;
    explicit Heat_UpDown(QWidget* parent) : QSpinBox(parent) {
        // The spin box's text field is read-only, so typing cannot change the heat.
        lineEdit()->setReadOnly(true);  // only the arrows change the heat
    }
    // Comparing before and after makes a press at either end a no-op. At heat 100, pressing up
    // leaves 100 and calls neither callback.
    void stepBy(int steps) override {
        const int before = value();
        QSpinBox::stepBy(steps);
        if (value() == before) return;
        if (steps > 0) {
            if (on_up) on_up();
        } else if (on_down) {
            on_down();
        }
    }
};

}  // namespace

void set_open_file_dialog(Open_File_Dialog dialog) { g_open_dialog = std::move(dialog); }

bool Show_Printer_Dialog_Setting() {
    // Only the exact text "1" turns the dialog on. A missing key reads as "0", and any other value
    // is off.
    return Read_INI("Settings", "show_printer_dialog", g_ini_File_Path, "0") == "1";
}

// ---- Loading and unloading ----------------------------------------------------------------

Form_event_registration* Form_event_registration::Loaded() { return g_form; }

Form_event_registration* Form_event_registration::Load() {
    if (g_form) return g_form;
    // No new window is made while the program is ending; the caller then gets nullptr.
    if (g_Program_Ending) return nullptr;
    new Form_event_registration();  // sets g_form before its load handler runs
    return g_form;
}

void Form_event_registration::Unload() {
    // close() goes through closeEvent, which stores the focused box and saves before the window is
    // deleted.
    if (g_form) g_form->close();
}

void Form_event_registration::set_Display_Heat_Data(std::function<void()> fn) {
    g_display_heat_data = std::move(fn);
}

// g_form is set before the controls are built and before Form_Load runs. Form_Load needs the
// controls, so it comes last.
Form_event_registration::Form_event_registration() : QMainWindow(nullptr) {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    g_form = this;
    setObjectName(kForm);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Kestrune HDMI event registration");
    build_controls();
    build_menu();
    Register_Window(this);
    Form_Load();
}

Form_event_registration::~Form_event_registration() {
    if (g_form == this) g_form = nullptr;
}

void Form_event_registration::build_controls() {
    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);
    auto* top = new QVBoxLayout(central);

    auto* Frame_event_file = new QGroupBox("Event File name", central);
    Frame_event_file->setObjectName("Frame_event_file");
    auto* lf = new QHBoxLayout(Frame_event_file);
    Label_event_filename_ = new QLabel(Frame_event_file);
    Label_event_filename_->setObjectName("Label_event_filename");
    Label_event_filename_->setMinimumWidth(360);
    lf->addWidget(Label_event_filename_);
    top->addWidget(Frame_event_file);

    auto* row = new QHBoxLayout();
    auto* Frame_event_name = new QGroupBox("Event name", central);
    Frame_event_name->setObjectName("Frame_event_name");
    auto* ln = new QHBoxLayout(Frame_event_name);
    Text_event_name_ = new QLineEdit(Frame_event_name);
    Text_event_name_->setObjectName("Text_event_name");
    ln->addWidget(Text_event_name_);
    row->addWidget(Frame_event_name, 3);
    auto* Frame_day = new QGroupBox("Day", central);
    Frame_day->setObjectName("Frame_day");
    auto* ld = new QHBoxLayout(Frame_day);
    Text_day_ = new QLineEdit(Frame_day);
    Text_day_->setObjectName("Text_day");
    ld->addWidget(Text_day_);
    row->addWidget(Frame_day, 1);
    top->addLayout(row);

    // The title shows the heat being edited and is rewritten by Update_heat on each heat change.
    Frame_boxes_ = new QGroupBox("Heat 1", central);
    Frame_boxes_->setObjectName("Frame_boxes");
    auto* grid = new QGridLayout(Frame_boxes_);
    auto* up = new Heat_UpDown(Frame_boxes_);
    UpDown_heat_ = up;
    UpDown_heat_->setObjectName("UpDown_heat");
    // The heat range matches the skeleton's heat ids, 1 to kEventHeats.
    UpDown_heat_->setRange(1, kEventHeats);
    UpDown_heat_->setValue(1);
    up->on_up = [this] { UpDown_heat_UpClick(); };
    up->on_down = [this] { UpDown_heat_DownClick(); };

    auto label = [&](const char* name, const char* caption) {
        auto* l = new QLabel(caption, Frame_boxes_);
        l->setObjectName(name);
        return l;
    };
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(Frame_boxes_);
        e->setObjectName(name);
        return e;
    };
    Text_heatName_ = edit("Text_heatName");
    Text_heat_start_time_ = edit("Text_heat_start_time");
    Text_heatLength_ = edit("Text_heatLength");
    grid->addWidget(UpDown_heat_, 0, 0);
    grid->addWidget(label("Label1", "Heat name"), 0, 1);
    grid->addWidget(Text_heatName_, 0, 2);
    grid->addWidget(label("Label2", "Start time"), 1, 1);
    grid->addWidget(Text_heat_start_time_, 1, 2);
    grid->addWidget(label("Label3", "Length"), 2, 1);
    grid->addWidget(Text_heatLength_, 2, 2);
    grid->addWidget(label("Label4", "Box"), 3, 0);
    grid->addWidget(label("Label5", "Dog"), 3, 1);
    // Six dog boxes per heat are shown; boxes 7 and 8 of the file are not edited here. Arrays are
    // 0-based, so box i goes to index i - 1.
    for (int i = 1; i <= 6; ++i) {
        auto* pic = new PictureBox(Frame_boxes_);
        pic->setObjectName(QString("Picture_box(%1)").arg(i));
        pic->setInnerSize(40, 28);
        pic->setFixedSize(pic->size());
        Picture_box_[size_t(i - 1)] = pic;
        auto* dog = new QLineEdit(Frame_boxes_);
        dog->setObjectName(QString("Text_dog_name(%1)").arg(i));
        Text_dog_name_[size_t(i - 1)] = dog;
        grid->addWidget(pic, 3 + i, 0);
        grid->addWidget(dog, 3 + i, 1, 1, 2);
    }
    top->addWidget(Frame_boxes_);

    // Every text box is limited to kMaxNameChars characters, the length Event_Text keeps, and is
    // watched by eventFilter for the focus and typing rules.
    std::vector<QLineEdit*> all = {Text_event_name_, Text_day_, Text_heatName_, Text_heatLength_,
                                   Text_heat_start_time_};
    for (QLineEdit* d : Text_dog_name_) all.push_back(d);
    for (QLineEdit* e : all) {
        Limit_Characters(e, int(kMaxNameChars));
        e->installEventFilter(this);
    }

    // Boxes stored on every change.
    connect(Text_event_name_, &QLineEdit::textChanged, this,
            [this](const QString& t) { store(Event_Document::Path_event_name(), t); });
    connect(Text_day_, &QLineEdit::textChanged, this,
            [this](const QString& t) { store(Event_Document::Path_event_day(), t); });
    for (int i = 1; i <= 6; ++i) {
        connect(Text_dog_name_[size_t(i - 1)], &QLineEdit::textChanged, this,
                [this, i](const QString& t) { store(Event_Document::Path_dog(m_Reg_Heat, i), t); });
    }
}

void Form_event_registration::build_menu() {
    menu_form_ = menuBar()->addMenu("Form");
    menu_form_->setObjectName("menu_form");
    // Each menu action calls its handler through a member-function pointer captured in its lambda.
    auto item = [&](const char* name, const char* caption, void (Form_event_registration::*fn)()) {
        QAction* a = menu_form_->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    };
    item("item_open_event_file", "Open event file", &Form_event_registration::item_open_event_file_Click);
    item("item_create_file", "Create new Event file", &Form_event_registration::item_create_file_Click);
    item("item_close_event_file", "Close event file", &Form_event_registration::item_close_event_file_Click);
    item("item_import_dog_names", "Import dog names", &Form_event_registration::item_import_dog_names_Click);
    item("intem_print_form", "Print form", &Form_event_registration::item_print_form_Click);
    item("item_print_speaker_card", "Make speaker card", &Form_event_registration::item_print_speaker_card_Click);
    item("item_hide", "Hide", &Form_event_registration::item_hide_Click);
}

void Form_event_registration::Form_Load() {
    Trap(Of_Form("Form_Load", kForm), [&] {
        m_Event_Open = false;
        g_Current_Event_File = Read_INI("Settings", "current_event_file", g_ini_File_Path, "");
        // "N/A" in the settings means no event file was chosen; nothing is opened and no message
        // is shown.
        if (g_Current_Event_File == "N/A") {
            g_Event_File_Loaded = false;
            if (g_display_heat_data) g_display_heat_data();
            return;
        }
        if (FileExists(g_Current_Event_File)) {
            // Open_Event_File only validates and may clear g_Event_File_Loaded. The document is
            // read below only when the file passed.
            Open_Event_File();
            Label_event_filename_->setText(QString::fromStdString(g_Current_Event_File));
            Label_event_filename_->setToolTip(QString::fromStdString(g_Current_Event_File));
            m_Event_Open = true;
            // Each load starts at heat 1, with the spin box and m_Reg_Heat set together.
            UpDown_heat_->setValue(1);
            m_Reg_Heat = 1;
            Update_heat();
            if (g_Event_File_Loaded) {
                Parse_XML_file();
                Load_Heat_Data();
            }
        } else {
            prompter().message("Stored Event File name not found!\r\n" + g_Current_Event_File);
            // The stale name is dropped from memory only; the settings file still holds it until
            // another file is chosen.
            g_Current_Event_File = "";
            g_Event_File_Loaded = false;
        }
    });
}

bool Form_event_registration::event(QEvent* e) {
    // Activation and deactivation are intercepted here and then passed on to Qt unchanged.
    if (e->type() == QEvent::WindowActivate) {
        Form_Activate();
    } else if (e->type() == QEvent::WindowDeactivate) {
        Form_Deactivate();
    }
    return QMainWindow::event(e);
}

void Form_event_registration::Form_Activate() {
    // The file label and the six box pictures are refreshed each time the window becomes active.
    Update_Event_file_name();
    // Painting a box can let events run, and the window go with them.
    const QPointer<Form_event_registration> self(this);
    for (int i = 1; i <= 6 && self; ++i) Paint_box(Picture_box_[size_t(i - 1)], int16_t(i));
}

void Form_event_registration::Form_Deactivate() {
    // Only when another window of this program takes over: leaving for another program
    // saves nothing.
    QWidget* now = QApplication::activeWindow();
    // A null active window also saves nothing.
    if (now && now != this) XML_to_File();
}

void Form_event_registration::Form_QueryUnload() {
    Trace("*Form_event_registration, Form_QueryUnload, begin");
    // The focused box may not get its FocusOut before the close, so its text is stored first and
    // then saved.
    if (auto* box = qobject_cast<QLineEdit*>(focusWidget())) validate_box(box);
    XML_to_File();
    Trace("*Form_event_registration, Form_QueryUnload, end");
}

void Form_event_registration::closeEvent(QCloseEvent* e) {
    Form_QueryUnload();
    if (g_form == this) g_form = nullptr;
    // Always accepted: a failed save does not keep the window open, and the edits it held are lost
    // with it.
    e->accept();
}

// ---- Boxes ----------------------------------------------------------------------------------

void Form_event_registration::store(const std::string& xpath, const QString& text) {
    // Nothing is stored while no file is open or while boxes are being filled from the document.
    // Without this, loading a heat would mark the document changed.
    if (!m_Event_Open || m_Loading) return;
    bool changed = false;
    m_Event_DOM.Write(xpath, text.toStdString(), &changed);
    if (changed) {
        m_Changed = true;
        // A new change earns a new report if its save fails.
        m_Save_Problem_Told = false;
    }
}

void Form_event_registration::validate_box(QLineEdit* box) {
    // Only the three heat fields are stored here, at focus loss or unload; every other box already
    // stores on each change.
    if (box == Text_heatName_)
        store(Event_Document::Path_heat(m_Reg_Heat, "heat_name"), box->text());
    else if (box == Text_heatLength_)
        store(Event_Document::Path_heat(m_Reg_Heat, "heat_length"), box->text());
    else if (box == Text_heat_start_time_)
        store(Event_Document::Path_heat(m_Reg_Heat, "heat_time"), box->text());
}

bool Form_event_registration::refuses_typing(QObject* box) const {
    // The heat and dog boxes refuse typing. The event name and day do not, so a name can be typed
    // before a file is created.
    if (box == Text_heatName_ || box == Text_heatLength_ || box == Text_heat_start_time_) return true;
    for (QLineEdit* d : Text_dog_name_)
        if (box == d) return true;
    return false;
}

bool Form_event_registration::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && !m_Event_Open && refuses_typing(watched)) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Only keys that produce text are refused, with a beep, and then eaten. Tab and Backtab
        // still move focus out of the box.
        if (!k->text().isEmpty() && k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) {
            prompter().beep();
            return true;
        }
    }
    if (e->type() == QEvent::FocusOut) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Leaving the window is the deactivation's business; the text is stored anyway.
        const bool save = reason != Qt::ActiveWindowFocusReason;
        // Heat name and length store and save at once. Heat start time only stores, and is saved
        // by a later save.
        if (box == Text_heatName_ || box == Text_heatLength_) {
            validate_box(box);
            if (save) XML_to_File();
        } else if (box == Text_heat_start_time_) {
            validate_box(box);
        } else if (box && refuses_typing(box) && save) {
            // This branch holds the dog boxes, already stored by textChanged, so only the save
            // remains.
            XML_to_File();  // a dog box
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---- Accessors ------------------------------------------------------------------------------

std::string Form_event_registration::Event_name() const {
    // With no file open, these return "" without consulting the document.
    if (!m_Event_Open) return std::string();
    return m_Event_DOM.Text(Event_Document::Path_event_name());
}

std::string Form_event_registration::Heat_Name(int32_t heat) const {
    if (!m_Event_Open) return std::string();
    return m_Event_DOM.Text(Event_Document::Path_heat(heat, "heat_name"));
}

std::string Form_event_registration::Heat_Length(int32_t heat) const {
    if (!m_Event_Open) return std::string();
    return m_Event_DOM.Text(Event_Document::Path_heat(heat, "heat_length"));
}

std::string Form_event_registration::Reg_Dog_Name(int32_t heat, int32_t box) const {
    // There is no open check here; after a close the document is a fresh skeleton, so this reads
    // "".
    return m_Event_DOM.Text(Event_Document::Path_dog(heat, box));
}

std::string Form_event_registration::Get_day() const { return m_Event_DOM.Text(Event_Document::Path_event_day()); }

void Form_event_registration::Update_Event_file_name() {
    // Shows only the file name part of the path, or "No event file" when it is missing.
    if (FileExists(g_Current_Event_File))
        Label_event_filename_->setText(QString::fromStdString(ParsePath(g_Current_Event_File, kPathName)));
    else
        Label_event_filename_->setText(kNoEventFile);
}

// ---- Event-file operations ------------------------------------------------------------------

void Form_event_registration::Create_Kestrune_Race_File() { m_Event_DOM.Create_Skeleton(Now_General_Date()); }

// Builds a new skeleton over the current document and writes it under the current path at once;
// m_Changed forces the write.
void Form_event_registration::Create_Event_XML_File() {
    Trace("*Create_Event_XML_File");
    m_Event_DOM.clear();
    Create_Kestrune_Race_File();
    m_Changed = true;
    m_Save_Problem_Told = false;
    XML_to_File();
}

bool Form_event_registration::XML_to_File() {
    // A call made while a save is running returns false at once. The Done guard clears m_Saving on
    // every return below.
    if (no_event_file(g_Current_Event_File) || m_Saving) return false;
    m_Saving = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_Saving};
    // Nothing changed since the last save or load, so the file is left untouched.
    if (!m_Changed) return true;  // the file holds the document already
    if (Is_ReadOnly(g_Current_Event_File)) {
        // Said at every attempt while edits wait, the last one as the window unloads at the
        // end of the run: the operator knows they are not in the file.
        prompter().message("Event file is Read-Only!\r\n" + g_Current_Event_File);
        return false;
    }
    Trace("*Form_event_registration XML_to_File");
    const std::string bytes = m_Event_DOM.Serialize();
    if (bytes.empty()) {
        Trace("*XML_to_File  no XML!");
        return false;
    }
    Trace("*XML_to_File 1");
    // Writes the new bytes so that either the whole new file or the old one remains. A nonzero
    // result is an errno value.
    const int e = file_io::replace_atomically(g_Current_Event_File, bytes);
    if (e != 0) {
        // The old file stays as it was; the document keeps the edits for the next save.
        if (!m_Save_Problem_Told) {
            // Reported once per run of edits. The next change or a successful save re-arms the
            // report.
            m_Save_Problem_Told = true;
            ZKX_Error_Handler(std::strerror(e), Error_Number_Of_Errno(e, true), 0, Of_Form("XML_to_File", kForm),
                              g_Current_Event_File);
        }
        return false;
    }
    Trace("*XML_to_File 3");
    m_Changed = false;
    m_Save_Problem_Told = false;
    return true;
}

void Form_event_registration::Open_Event_File() {
    // Set first and cleared on any failure. A missing file fails with an empty `why`, so only the
    // name is shown.
    g_Event_File_Loaded = true;
    bool valid = false;
    std::string why;
    if (FileExists(g_Current_Event_File)) {
        valid = Validate_XML_file(g_Current_Event_File);
        if (valid) {
            if (const std::string problem = encoding_problem(g_Current_Event_File); !problem.empty()) {
                valid = false;
                why = "\r\n" + problem;
            }
        }
    }
    if (!valid) {
        g_Event_File_Loaded = false;
        prompter().message("Invalid Event File! " + ParsePath(g_Current_Event_File, kPathName) + why);
    }
}

void Form_event_registration::Parse_XML_file() {
    if (!FileExists(g_Current_Event_File)) return;
    // Cleared before reading, so a failed read or parse leaves an empty document, whose Read()
    // finds nothing.
    m_Event_DOM.clear();
    m_Changed = false;
    m_Save_Problem_Told = false;
    std::string bytes, reason;
    if (!Read_Whole_File(g_Current_Event_File, bytes, reason)) {
        Trace("*Parse_XML_file cannot read", g_Current_Event_File, reason);
        return;
    }
    if (auto failed = m_Event_DOM.Load_Bytes(bytes)) {
        Trace("*Parse_XML_file", *failed);
        return;
    }
    // m_Loading keeps the setText calls from storing the same texts back through textChanged.
    m_Loading = true;
    Text_event_name_->setText(QString::fromStdString(m_Event_DOM.Text(Event_Document::Path_event_name())));
    Text_day_->setText(QString::fromStdString(Get_day()));
    m_Loading = false;
    Label_event_filename_->setText(QString::fromStdString(g_Current_Event_File));
    Label_event_filename_->setToolTip(QString::fromStdString(g_Current_Event_File));
}

void Form_event_registration::Load_Heat_Data() {
    const int h = m_Reg_Heat;
    m_Loading = true;
    // On any missing element, the three heat fields are cleared and loading stops. Dog boxes
    // already filled keep their texts.
    auto fail = [&] {
        Text_heatName_->clear();
        Text_heatLength_->clear();
        Text_heat_start_time_->clear();
        m_Loading = false;
    };
    auto name = m_Event_DOM.Read(Event_Document::Path_heat(h, "heat_name"));
    // Returning fail() ends the method and clears m_Loading.
    if (!name) return fail();
    Text_heatName_->setText(QString::fromStdString(*name));
    auto length = m_Event_DOM.Read(Event_Document::Path_heat(h, "heat_length"));
    if (!length) return fail();
    if (!length->empty()) Text_heatLength_->setText(QString::fromStdString(*length));
    auto start = m_Event_DOM.Read(Event_Document::Path_heat(h, "heat_time"));
    if (!start) return fail();
    Text_heat_start_time_->setText(QString::fromStdString(*start));
    for (int b = 1; b <= 6; ++b) {
        auto dog = m_Event_DOM.Read(Event_Document::Path_dog(h, b));
        if (!dog) return fail();
        Text_dog_name_[size_t(b - 1)]->setText(QString::fromStdString(*dog));
    }
    m_Loading = false;
}

// ---- Heat up-down ---------------------------------------------------------------------------

void Form_event_registration::Update_heat() { Frame_boxes_->setTitle(QString("Heat %1").arg(m_Reg_Heat)); }

void Form_event_registration::UpDown_heat_DownClick() {
    if (!m_Event_Open) {
        prompter().beep();
        return;
    }
    // Stepping down saves pending edits before the heat changes.
    XML_to_File();
    m_Reg_Heat = int16_t(UpDown_heat_->value());
    Update_heat();
    Load_Heat_Data();
}

void Form_event_registration::UpDown_heat_UpClick() {
    if (!m_Event_Open) {
        prompter().beep();
        return;
    }
    // Stepping up moves without saving; edits stay in the document until a later save.
    m_Reg_Heat = int16_t(UpDown_heat_->value());
    Update_heat();
    Load_Heat_Data();
}

// ---- Menu commands --------------------------------------------------------------------------

void Form_event_registration::item_open_event_file_Click() {
    // m_Dialog_Title is set here and reused by Import_Dogs for its own dialog.
    Trap(Of_Form("item_open_event_file_Click", kForm), [&] {
        m_Dialog_Title = "Chose event file";
        const std::string path = ask_open_file(this, m_Dialog_Title, g_Event_Files_Folder, "xml Files (*.xml)");
        if (path.empty()) return;
        // Edits of the file in use go to that file before another one is opened.
        XML_to_File();
        // The settings are written before parsing, so they name the new file even when it does not
        // parse. Parse_XML_file reads it whatever Open_Event_File found.
        g_Current_Event_File = path;
        m_Event_Open = true;
        Open_Event_File();
        Write_INI("Settings", "current_event_file", path, g_ini_File_Path);
        Parse_XML_file();
        Load_Heat_Data();
    });
}

void Form_event_registration::item_create_file_Click() {
    Trap(Of_Form("item_create_file_Click", kForm), [&] {
        const std::string name = Text_event_name_->text().toStdString();
        // An event name is required because it forms the file name; an empty day is allowed.
        if (name.empty()) {
            prompter().message("Please enter Event Name before creating the event file!");
            return;
        }
        if (!FolderExists(g_Event_Files_Folder)) Make_Folders(g_Event_Files_Folder);
        // Built from the name and day as typed. For example, folder "ev/", name "Cup" and day "1"
        // give "ev/Cup1.xml".
        const std::string path = Event_File_Path(g_Event_Files_Folder, name, Text_day_->text().toStdString());
        if (FileExists(path)) {
            if (!prompter().question(path + "\r\nThis event file already exists. Overwrite?")) return;
            // A read-only file cannot be replaced in place: as the operator chose to
            // overwrite it, it is deleted first.
            if (Is_ReadOnly(path)) Kill_File(path);
        }
        const std::string day = Text_day_->text().toStdString();
        // It is written once, complete with its name and day, so a failed write leaves the
        // old file as it was.
        g_Current_Event_File = path;
        Trace("*Create_Event_XML_File");
        m_Event_DOM.clear();
        Create_Kestrune_Race_File();
        // Set before store(), which ignores writes while no file is open.
        m_Event_Open = true;
        store(Event_Document::Path_event_name(), QString::fromStdString(name));
        store(Event_Document::Path_event_day(), QString::fromStdString(day));
        // Forced so the skeleton is written even if nothing stored differs from it.
        m_Changed = true;
        m_Save_Problem_Told = false;
        if (!XML_to_File()) {
            // The file could not be made (the error was reported): the settings keep naming
            // the event file in use, which is opened again.
            m_Event_DOM.clear();
            m_Changed = false;
            // Form_Load reads g_Current_Event_File back from the settings, which still name the
            // previous file, so that file is opened again.
            Form_Load();
            return;
        }
        // After a successful write, the new file is read back, recorded in the settings and loaded
        // at heat 1 by Form_Load.
        Parse_XML_file();
        Write_INI("Settings", "current_event_file", path, g_ini_File_Path);
        Form_Load();
    });
}

void Form_event_registration::item_close_event_file_Click() {
    Trap(Of_Form("item_close_event_file_Click", kForm), [&] {
        // Closed first: from here on store() ignores the boxes being cleared, and XML_to_File
        // refuses the empty path.
        m_Event_Open = false;
        g_Current_Event_File = "";
        // "" rather than "N/A", so the next Form_Load finds no file and shows the not-found
        // message.
        Write_INI("Settings", "current_event_file", "", g_ini_File_Path);
        m_Event_DOM.clear();
        // A fresh skeleton with m_Changed false gives the boxes empty heat texts without marking
        // anything to save.
        Create_Kestrune_Race_File();
        m_Changed = false;
        m_Save_Problem_Told = false;
        Update_Event_file_name();
        Text_event_name_->clear();
        Text_day_->clear();
        Load_Heat_Data();
    });
}

void Form_event_registration::item_import_dog_names_Click() {
    Trace("item_import_dog_names_Click");
    Import_Dogs();
}

void Form_event_registration::Import_Dogs() {
    Trap(Of_Form("Import_Dogs", kForm), [&] {
        Trace("Import_Dogs start");
        // The same checks as Open_Event_File, without its messages. All three must pass before a
        // dialog opens.
        const bool valid = FileExists(g_Current_Event_File) && Validate_XML_file(g_Current_Event_File) &&
                           encoding_problem(g_Current_Event_File).empty();
        if (!valid) {
            prompter().message("No valid Event File open!\r\nImport not possible");
            return;
        }
        // Until a file was imported the dialog starts in the operator's home folder.
        const std::string folder = Read_INI("Settings", "importdir", g_ini_File_Path, QDir::homePath().toStdString());
        const std::string path = ask_open_file(this, m_Dialog_Title, folder, "Text (*.txt)");
        if (path.empty()) return;
        // The folder is remembered as soon as a file is chosen, even if reading it then fails.
        Write_INI("Settings", "importdir", ParsePath(path, kPathFolder), g_ini_File_Path);
        std::string bytes, reason;
        if (!Read_Whole_File(path, bytes, reason)) {
            prompter().message("Import file cannot be read!\r\n" + path + "\r\n" + reason);
            return;
        }
        // The whole file is parsed before anything is written, so a format error stores no dog.
        const Import_Result r = Parse_Import(bytes);
        if (r.error) {
            // Nothing of the file is stored.
            prompter().message("Ivalid import file format!\r\n" + *r.error);
            return;
        }
        int count = 0;
        for (const Import_Step& s : r.steps) {
            // A heat step moves the shown heat, so the dog steps after it refresh that heat's
            // boxes.
            if (s.kind == Import_Step::Kind::Heat) {
                m_Reg_Heat = int16_t(s.heat);
                UpDown_heat_->setValue(s.heat);
                Update_heat();
                continue;
            }
            bool changed = false;
            // A box id the file lacks selects nothing and is neither written nor counted. A name
            // equal to the stored one is counted but does not mark the document changed.
            if (m_Event_DOM.Write(Event_Document::Path_dog(s.heat, s.box), s.name, &changed)) {
                ++count;
                if (changed) {
                    m_Changed = true;
                    m_Save_Problem_Told = false;
                }
                Load_Heat_Data();
            }
        }
        repaint();
        prompter().message(std::to_string(count) + " Dogs imported!");
    });
}

void Form_event_registration::item_print_form_Click() {
    Trap(Of_Form("item_print_form_Click", kForm), [&] { Print_Form(); });
}

void Form_event_registration::Print_Form() {
    Window_Print_Steps steps;
    steps.caption = "Printing form, on";
    // The printer dialog is shown only when the "show_printer_dialog" setting is "1".
    steps.dialog_wanted = Show_Printer_Dialog_Setting();
    // The window as it looks, at its own size from the printable area's corner.
    Print_Window_Page(this, steps, [this] {
        // The job title adds the event name as it stands in its box.
        const std::string title = Print_Job_Title("Kestrune event registration", {Text_event_name_->text().toStdString()});
        return Print_Picture_Page(grab().toImage(), QPoint(0, 0), title);
    });
}

void Form_event_registration::item_print_speaker_card_Click() {
    Trap(Of_Form("item_print_speaker_card_Click", kForm), [&] {
        // Load may give nullptr, and then nothing is shown.
        Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Load();
        if (!card) return;
        card->show();
        card->raise();
        card->activateWindow();
        // The card is filled from the boxes as shown, including edits not yet saved, rather than
        // from the document.
        card->Label_event()->setText(Text_event_name_->text());
        card->Label_heat_name()->setText(Text_heatName_->text());
        card->Label_heat_num()->setText(QString::number(UpDown_heat_->value()));
        card->Label_start()->setText(Text_heat_start_time_->text());
        card->Label_length()->setText(Text_heatLength_->text());
        // The card's dog labels are indexed from 0, the window's boxes from 1.
        for (int i = 1; i <= 6; ++i) card->Label_dog_name(i - 1)->setText(Text_dog_name_[size_t(i - 1)]->text());
    });
}

// Only hidden: the window stays loaded with its document, and g_form still points to it.
void Form_event_registration::item_hide_Click() { hide(); }

}  // namespace kestrune
