/*
 * Builds the "Select HDMI Video Source" window and keeps at most one of them loaded, tracked by
 * g_form: Load builds it hidden, while closeEvent and the destructor clear the pointer so the next
 * Load builds a fresh window. The enumerate button runs Do_Enum and then Do_Select. Do_Enum fills
 * rows_ and the tree in the same order, so a tree index is also an index into rows_. Row_Click
 * then shows that row, writes it to the INI file and sets the run-wide selection flag. The check
 * box writes the shared capture option on every toggle, and Limit_Capture_To_25_Fps reads that
 * option without touching any window.
 */
#include "capture/form_select_video.h"

#include "capture/capture_options.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "capture/capture_hdmi.h"
#include "capture/module_hdmi_support.h"
#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/number_text.h"

namespace kestrune {

namespace {

// The one loaded window. It is cleared by closeEvent or by its own destructor, and after that Load
// builds a new window with an empty list.
Form_select_Video* g_form = nullptr;
// File-static, so it outlives any window. Only Row_Click sets it and only the test hook clears it.
bool g_selection_made = false;

// Used both as the window's object name and as the location given to Trap in Do_Enum.
constexpr const char* kForm = "Form_select_Video";
constexpr const char* kSection = "capturesettings";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Twips of the window's design to pixels.
int px(int twips) { return twips / kTwipsPerPixel; }

// A whole number answered by the component; anything else is a type mismatch.
long parse_number(const std::string& what, const std::string& s) {
    int64_t v = 0;
    // Accepts only a whole number in the int32 range; fractions are refused. Any other answer
    // raises TypeMismatch, and the message names the key and the text it answered.
    if (Read_Number_Text(s, INT32_MIN, INT32_MAX, v, Fraction::Refuse) != Number_Read::Ok)
        Raise(err::TypeMismatch, "\"" + what + "\" answered \"" + s + "\", which is not a number");
    return static_cast<long>(v);
}

}  // namespace

Form_select_Video* Form_select_Video::Loaded() { return g_form; }

Form_select_Video* Form_select_Video::Load() {
    // A second Load returns the same window, with its list, labels and box as they were left.
    if (g_form) return g_form;
    // While the program ends, nothing is built and the caller gets nullptr.
    if (g_Program_Ending) return nullptr;
    // The constructor never calls show, so the new window stays hidden until a caller shows it.
    g_form = new Form_select_Video();
    return g_form;
}

void Form_select_Video::Unload() {
    // Goes through close, so closeEvent clears g_form and re-ticks the option just as the system's
    // close command does.
    if (g_form) g_form->close();
}

bool Form_select_Video::Selection_Made() { return g_selection_made; }
void Form_select_Video::Reset_Selection_Made_For_Test() { g_selection_made = false; }

// Reads the option rather than the check box, so this works with no window loaded.
bool Limit_Capture_To_25_Fps() { return capture_options().Limit_fps_25; }

Form_select_Video::Form_select_Video(QWidget* parent) : QMainWindow(parent) {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    setObjectName(kForm);
    // Closing deletes the object. Its destructor and closeEvent keep g_form from pointing at a
    // deleted window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Select HDMI Video Source");

    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);

    // The list: 120, 120, 9615 x 4435 twips, report view, flat.
    ListView_prop_ = new QTreeWidget(central);
    ListView_prop_->setObjectName("ListView_prop");
    ListView_prop_->setGeometry(px(120), px(120), px(9615), px(4435));
    ListView_prop_->setRootIsDecorated(false);
    ListView_prop_->setFrameShape(QFrame::Box);
    ListView_prop_->setColumnCount(4);
    ListView_prop_->setHeaderLabels({"Sn", "Video Source", "Pn", "Properties"});
    ListView_prop_->setColumnWidth(0, px(400));
    ListView_prop_->setColumnWidth(1, px(3500));
    ListView_prop_->setColumnWidth(2, px(400));
    ListView_prop_->setColumnWidth(3, px(2000));
    ListView_prop_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ListView_prop_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The column is ignored. The item's top-level index equals its rows_ index because add_row
        // appends to both in step.
        Row_Click(ListView_prop_->indexOfTopLevelItem(item));
    });

    // Top of the lower band: list top margin plus list height plus the same 120-twip gap.
    const int below = px(120 + 4435 + 120);
    Frame_selection_ = new QGroupBox("Selection", central);
    Frame_selection_->setObjectName("Frame_selection");
    Frame_selection_->setGeometry(px(120), below, px(6400), px(1500));
    const char* captions[] = {"Source num", "Source name", "Property", "Property num"};
    // Pointers to the label members, so the loop below assigns each member. The captions, values
    // and names arrays must stay in the same order.
    QLabel** values[] = {&Label_video_source_, &Label_selected_friendly_, &Label_property_string_,
                         &Label_property_num_};
    const char* names[] = {"Label_video_source", "Label_selected_friendly", "Label_property_string",
                           "Label_property_num"};
    // Each caption/value pair sits 20 px below the one before. Captions start at x 8 and values at
    // x 100, and each value label ends 10 px inside the frame.
    for (int i = 0; i < 4; ++i) {
        auto* cap = new QLabel(captions[i], Frame_selection_);
        cap->setGeometry(8, 20 + i * 20, 90, 18);
        *values[i] = new QLabel("0", Frame_selection_);
        (*values[i])->setObjectName(names[i]);
        (*values[i])->setGeometry(100, 20 + i * 20, px(6400) - 110, 18);
    }

    frame_Capture_rate_ = new QGroupBox("Capture frame rate", central);
    frame_Capture_rate_->setObjectName("frame_Capture_rate");
    frame_Capture_rate_->setGeometry(px(6640), below, px(3095), px(700));
    Check_limit_fps_ = new QCheckBox("Limit capture to 25 fps", frame_Capture_rate_);
    Check_limit_fps_->setObjectName("Check_limit_fps");
    Check_limit_fps_->setGeometry(8, 20, px(3095) - 16, 20);
    // Ticking happens here, before the toggled connection exists, so the handler does not fire for
    // it. The option is therefore set by hand on the next line.
    Check_limit_fps_->setChecked(true);
    // The engine reads the option, not the box: the box edits it.
    capture_options().Limit_fps_25 = true;
    // From now on every toggle, by mouse or by code, is copied into the shared option at once.
    connect(Check_limit_fps_, &QCheckBox::toggled, this, [](bool on) { capture_options().Limit_fps_25 = on; });

    // The button row starts below the 1500-twip selection frame plus a 120-twip gap.
    const int buttons = below + px(1500) + px(120);
    Command_enum2_ = new QPushButton("Enumerate Video sources", central);
    Command_enum2_->setObjectName("Command_enum2");
    Command_enum2_->setGeometry(px(120), buttons, px(2600), px(450));
    connect(Command_enum2_, &QPushButton::clicked, this, [this] { Command_enum2_Click(); });
    Command_select_done_ = new QPushButton("Select Done", central);
    Command_select_done_->setObjectName("Command_select_done");
    Command_select_done_->setGeometry(px(5000), buttons, px(2000), px(450));
    connect(Command_select_done_, &QPushButton::clicked, this, [this] { Command_select_done_Click(); });
    Command_Cancel_ = new QPushButton("Cancel", central);
    Command_Cancel_->setObjectName("Command_Cancel");
    Command_Cancel_->setGeometry(px(7735), buttons, px(2000), px(450));
    connect(Command_Cancel_, &QPushButton::clicked, this, [this] { Command_Cancel_Click(); });

    // Menus.
    menu_form_ = menuBar()->addMenu("Form");
    menu_form_->setObjectName("menu_form");
    // Runs each time the Form menu opens, which is the only place the Alt check for the Debug menu
    // happens.
    connect(menu_form_, &QMenu::aboutToShow, this, [this] { menu_form_Click(); });
    QAction* item_copy = menu_form_->addAction("Form capture to ClipBoard");
    item_copy->setObjectName("item_copy_to_clipboard");
    connect(item_copy, &QAction::triggered, this, [this] {
        // The window may be closed while the picture is awaited; it is kept until its menu is done.
        const Window_Watch self(this);
        Print_Screen();
    });
    QAction* item_iterate = menu_form_->addAction("List contents to ClipBoard");
    item_iterate->setObjectName("item_iterate");
    // Copies the current rows_ as text, whatever the tree currently shows.
    connect(item_iterate, &QAction::triggered, this, [this] { Iter2(); });

    menu_debug_ = menuBar()->addMenu("Debug");
    menu_debug_->setObjectName("menu_debug");
    QAction* item_property = menu_debug_->addAction("Show friendlyname & property");
    item_property->setObjectName("item_property");
    connect(item_property, &QAction::triggered, this, [] { prompter().message("", MsgButtons::OK); });
    QAction* item_vcap = menu_debug_->addAction("Get VCAP");
    item_vcap->setObjectName("item_VCAP");
    QAction* item_intervals = menu_debug_->addAction("Get Intervals");
    item_intervals->setObjectName("item_get_intervals");
    // Hidden in the built program.
    menu_debug_->menuAction()->setVisible(!G_compiled);

    // Width is the list's span plus margins and 8 px. Height runs through the button row and a
    // bottom margin, plus the menu bar's own height.
    resize(px(9855) + 8, buttons + px(450) + px(240) + menuBar()->sizeHint().height());
    Register_Window(this);
    Trace("*Form_select_Video Load");
}

Form_select_Video::~Form_select_Video() {
    // Compared before clearing: closeEvent has already cleared g_form, and a new window may be
    // loaded before this one is deleted, so its pointer must survive.
    if (g_form == this) g_form = nullptr;
}

void Form_select_Video::closeEvent(QCloseEvent* e) {
    // The system's close command unloads the window; loaded again, its box is ticked, so
    // the option reads ticked from now on.
    if (g_form == this) {
        // Only the registered window resets. The reset happens on close, not on hide, because only
        // a close makes the next use build a new, ticked box.
        g_form = nullptr;
        capture_options().Limit_fps_25 = true;
    }
    // Accepted, so the window closes and, with WA_DeleteOnClose, is deleted.
    e->accept();
}

bool Form_select_Video::Limit_fps_Checked() const { return Check_limit_fps_->isChecked(); }
bool Form_select_Video::Debug_Menu_Visible() const { return menu_debug_->menuAction()->isVisible(); }

// Appends to rows_ and to the tree together, keeping both in the same order for Row_Click and
// Do_Select.
void Form_select_Video::add_row(const Row& r) {
    rows_.push_back(r);
    auto* item = new QTreeWidgetItem(ListView_prop_);
    item->setText(0, QString::number(r.source_num));
    item->setText(1, q(r.friendly));
    item->setText(2, QString::number(r.prop_num));
    item->setText(3, q(r.prop_text));
}

void Form_select_Video::Get_Prop(capture::CaptureComponent& ocap, int32_t v_prop,
                                 std::string& friendly, std::string& v_p_String) {
    // friendly is overwritten with the selected source's name on every call.
    friendly = ocap.GetProperty("sourceFriendlyName");
    ocap.GetProperty("sourceDescription");
    char key[32];
    // The key is "getAMT" plus the format number, zero-padded to two digits: format 3 gives
    // "getAMT03" and format 12 gives "getAMT12".
    std::snprintf(key, sizeof key, "getAMT%02d", int(v_prop));
    // The answer must be a whole number. It is passed to Format, and a non-number raises
    // TypeMismatch before any format text is made.
    const long handle = parse_number(key, ocap.GetProperty(key));
    v_p_String = Process_AMT(ocap.Format(int(handle)));
}

void Form_select_Video::Do_Enum() {
    // rows_ and the tree are cleared before the loop, so an error part-way through leaves the rows
    // already added.
    Trap(Of_Form("Do_Enum", kForm), [&] {
        // A component separate from the engine's, created anew for each enumeration.
        capture::CaptureComponent ocap;
        rows_.clear();
        marked_row_ = -1;
        ListView_prop_->clear();
        // Tries "video:1" to "video:10" in order and stops at the first number SelectSource
        // answers 0 for. A source after a gap is never listed.
        for (int32_t n = 1; n <= 10; ++n) {
            if (ocap.SelectSource("video:" + std::to_string(n)) == 0) break;
            std::string friendly = ocap.GetProperty("sourceFriendlyName");
            ocap.GetProperty("sourceDescription");
            const long numprops = parse_number("numprops", ocap.GetProperty("numprops"));
            // Bounds the loop: a negative count or one above 32767 raises Overflow instead of
            // looping.
            if (numprops < 0 || numprops > 32767)
                Raise(err::Overflow, "\"numprops\" answered " + std::to_string(numprops));
            // Only a text that differs from the one just before it is added. Texts A, A, B, A give
            // rows for formats 0, 2 and 3. Because this starts empty, a first text of "" is
            // skipped too.
            std::string previous;
            for (int32_t k = 0; k < int32_t(numprops); ++k) {
                std::string text;
                Get_Prop(ocap, k, friendly, text);
                if (text != previous) {
                    previous = text;
                    // The row keeps the format number k, so skipped duplicates leave gaps in the
                    // Pn column.
                    add_row({n, friendly, k, text});
                }
            }
        }
    }, TrapMode::Always);
}

void Form_select_Video::Do_Select() {
    // The window may be closed in the pumps; it is kept until its button is done.
    const Window_Watch self(this);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        // The format number is compared as decimal text against the saved value. The name must
        // match exactly.
        if (r.friendly == m_saved_Friendly_name && std::to_string(r.prop_num) == m_saved_Video_prop_num) {
            QTreeWidgetItem* item = ListView_prop_->topLevelItem(int(i));
            // Every matching row is made current and painted blue in the name column, so the last
            // match ends up current.
            ListView_prop_->setCurrentItem(item);
            item->setForeground(1, QColor(0, 0, 255));
            // Holds the last matching row. Only Do_Enum resets it to -1, so with no match it stays
            // -1.
            marked_row_ = int(i);
            // Events are pumped after each mark, so the marking shows as it happens.
            clock().pump();
        }
    }
}

void Form_select_Video::Command_enum2_Click() {
    // Do_Enum must run first: Do_Select only searches the rows it has just listed.
    Do_Enum();
    Do_Select();
}

void Form_select_Video::Row_Click(int index) {
    // Also covers -1, which indexOfTopLevelItem returns for an item not in the list.
    if (index < 0 || index >= int(rows_.size())) return;
    const Row& r = rows_[size_t(index)];
    Label_selected_friendly_->setText(q(r.friendly));
    Label_video_source_->setText(QString::number(r.source_num));
    Label_property_num_->setText(QString::number(r.prop_num));
    Label_property_string_->setText(q(r.prop_text));
    // The source name and format number are saved from the labels' text; the source number and
    // format text are not saved.
    Write_INI(kSection, "friendlyname", Label_selected_friendly_->text().toStdString(), g_ini_File_Path);
    Write_INI(kSection, "videoproperty", Label_property_num_->text().toStdString(), g_ini_File_Path);
    // Set on any valid row click and never cleared here, so it stays set for the rest of the run.
    g_selection_made = true;
}

void Form_select_Video::Command_select_done_Click() {
    // Because the flag is run-wide, a row chosen in an earlier loaded window also lets this one
    // hide.
    if (g_selection_made) {
        // Hiding keeps the window loaded, so its list, labels and check box stay for the next
        // show.
        hide();
    } else {
        prompter().message("No video source selected!", MsgButtons::OK);
    }
}

// Hides without undoing a row already clicked, since its settings are already written.
void Form_select_Video::Command_Cancel_Click() { hide(); }

void Form_select_Video::menu_form_Click() {
    // Flips the Debug menu each time the Form menu opens with Alt held.
    if (Alt_Pressed()) menu_debug_->menuAction()->setVisible(!menu_debug_->menuAction()->isVisible());
}

std::string Form_select_Video::Iter2_Text() const {
    // Two header lines, then one line per row with its fields joined by two spaces and ending in
    // CR LF. For example, row {1, "Cam", 0, "1920*1080/50"} gives "1  Cam  0  1920*1080/50".
    std::string text = "Video source enumeration at " + Now_String() + "\r\n";
    text += "Program version " + g_Prog_ID + " " + g_Version + " Computer name " + g_Comp_Name + "\r\n";
    for (const Row& r : rows_) {
        text += std::to_string(r.source_num) + "  " + r.friendly + "  " + std::to_string(r.prop_num) +
                "  " + r.prop_text + "\r\n";
    }
    return text;
}

void Form_select_Video::Iter2() {
    QClipboard* cb = QApplication::clipboard();
    // With no clipboard available, nothing happens.
    if (!cb) return;
    // Cleared first, so the old contents do not remain alongside the new text.
    cb->clear();
    cb->setText(q(Iter2_Text()));
}

}  // namespace kestrune
