/*
 * Shows one heat as a printable card with an event line, a heat number and name, a start time and
 * length, and six rows that each pair a painted box number with a dog-name label. Only one card
 * exists at a time: g_card holds it, Load creates it on first use, and both closeEvent and the
 * destructor clear it. The constructor builds the layout, registers the window and paints the box
 * numbers. The Print menu item runs Print_Me inside Trap and Print_Window_Page, and Print_Me grabs
 * the central widget as an image and prints it as one page.
 */
#include "events/form_kestrune_speakercard.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/paint_box.h"
#include "core/printing.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_print.h"
#include "events/form_event_registration.h"
#include "imaging/picture_box.h"
#include "core/window_helpers.h"

namespace kestrune {

namespace {

// Used both as the window's object name and as the form name that Trap reports errors under.
const char* const kForm = "Form_Kestrune_SpeakerCard";
// The one loaded card, or nullptr; Load sets it, and closeEvent and the destructor reset it.
Form_Kestrune_SpeakerCard* g_card = nullptr;

// The label is owned by parent, so nothing here deletes it; family, size and weight replace the
// inherited font.
QLabel* make_label(QWidget* parent, const char* name, const char* text, const char* family, int points,
                   bool bold) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

}  // namespace

Form_Kestrune_SpeakerCard* Form_Kestrune_SpeakerCard::Loaded() { return g_card; }

// Returns the existing card unchanged, so repeated calls never build a second one; nothing is
// created once g_Program_Ending is set.
Form_Kestrune_SpeakerCard* Form_Kestrune_SpeakerCard::Load() {
    if (g_card) return g_card;
    if (g_Program_Ending) return nullptr;
    g_card = new Form_Kestrune_SpeakerCard();
    return g_card;
}

Form_Kestrune_SpeakerCard::Form_Kestrune_SpeakerCard() : QMainWindow(nullptr) {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    setObjectName(kForm);
    // Closing deletes the window, which also clears g_card through the destructor, so Loaded()
    // returns nullptr afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Kestrune HDMI SpeakerCard");

    auto* central = new QWidget(this);
    central->setObjectName("central");
    // Without auto-fill the white palette colour would not be painted, and the grabbed print image
    // would not have a white background.
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, Qt::white);
    central->setPalette(pal);
    setCentralWidget(central);
    auto* top = new QVBoxLayout(central);

    Label_event_ = make_label(central, "Label_event", "Event name", "Arial", 20, true);
    top->addWidget(Label_event_);
    auto* heat_row = new QHBoxLayout();
    Label_heat_num_ = make_label(central, "Label_heat_num", "", "Arial", 20, true);
    Label_heat_name_ = make_label(central, "Label_heat_name", "Heat name", "Arial", 18, false);
    heat_row->addWidget(Label_heat_num_);
    // Stretch factor 1 gives the spare width to the heat name, so the number keeps its own width.
    heat_row->addWidget(Label_heat_name_, 1);
    top->addLayout(heat_row);
    auto* time_row = new QHBoxLayout();
    Label_start_ = make_label(central, "Label_start", "13:35", "Times New Roman", 16, false);
    Label_length_ = make_label(central, "Label_length", "510 m", "Times New Roman", 16, false);
    time_row->addWidget(Label_start_);
    time_row->addWidget(Label_length_);
    time_row->addStretch(1);
    top->addLayout(time_row);

    Frame_dogs_ = new QGroupBox(central);
    Frame_dogs_->setObjectName("Frame_dogs");
    auto* grid = new QGridLayout(Frame_dogs_);
    // Row i of the grid holds Picture_box_[i] in column 0 and Label_dog_name_[i] in column 1, for
    // i from 0 to 5.
    for (int i = 0; i < 6; ++i) {
        auto* pic = new PictureBox(Frame_dogs_);
        pic->setObjectName(QString("Picture_box(%1)").arg(i));
        pic->setInnerSize(48, 36);
        pic->setFixedSize(pic->size());  // the layout must not stretch the painted number
        Picture_box_[size_t(i)] = pic;
        QLabel* dog = make_label(Frame_dogs_, "", "Chase my tail dude", "Times New Roman", 18, false);
        dog->setObjectName(QString("Label_dog_name(%1)").arg(i));
        dog->setMinimumWidth(380);
        Label_dog_name_[size_t(i)] = dog;
        grid->addWidget(pic, i, 0);
        grid->addWidget(dog, i, 1);
    }
    top->addWidget(Frame_dogs_);
    // Hidden and never laid out; Print_Me copies each grabbed card image into it.
    Picture1_ = new PictureBox(central);
    Picture1_->setObjectName("Picture1");
    Picture1_->setInnerSize(8, 8);
    Picture1_->hide();

    QMenu* menu_form = menuBar()->addMenu("Form");
    menu_form->setObjectName("menu_form");
    QAction* item_print = menu_form->addAction("Print");
    item_print->setObjectName("item_print");
    connect(item_print, &QAction::triggered, this, [this] { item_print_Click(); });

    // The size is fixed from the finished layout before the window is registered, and the box
    // numbers are painted last, once every picture exists.
    adjustSize();
    Register_Window(this);
    fill_Boxes();
}

Form_Kestrune_SpeakerCard::~Form_Kestrune_SpeakerCard() {
    if (g_card == this) g_card = nullptr;
}

void Form_Kestrune_SpeakerCard::closeEvent(QCloseEvent* e) {
    // Cleared here as well as in the destructor, so a Load call made after closing but before the
    // deferred delete builds a new card.
    if (g_card == this) g_card = nullptr;
    e->accept();
}

void Form_Kestrune_SpeakerCard::fill_Boxes() {
    // Picture i gets number i + 1, so picture 0 shows 1 and picture 5 shows 6.
    for (int i = 0; i < 6; ++i) Paint_box(Picture_box_[size_t(i)], int16_t(i + 1));
}

void Form_Kestrune_SpeakerCard::item_print_Click() {
    Trap(Of_Form("item_print_Click", kForm),
         [&] {
             Window_Print_Steps steps;
             steps.caption = "Printing spkr card on";
             steps.dialog_wanted = Show_Printer_Dialog_Setting();
             // Print_Me runs as the page callback, and its bool reports whether anything was
             // printed.
             Print_Window_Page(this, steps, [this] { return Print_Me(); });
         });
}

bool Form_Kestrune_SpeakerCard::Print_Me() {
    // Only the central widget is grabbed, so the menu bar is not on the page.
    const QImage client = centralWidget()->grab().toImage();
    Picture1_->image() = client;
    Picture1_->Refresh();
    // At its own size, 300 twips in from the left and 1200 down.
    const std::string title =
        Print_Job_Title("Kestrune speaker card", {Label_event_->text().toStdString(), "heat " + Label_heat_num_->text().toStdString(),
                                                  Label_heat_name_->text().toStdString()});
    return Print_Picture_Page(client, QPoint(300, 1200), title);
}

}  // namespace kestrune
