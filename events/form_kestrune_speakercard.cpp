#include "events/form_kestrune_speakercard.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/paint_box.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "events/form_event_registration.h"
#include "imaging/picture_box.h"
#include "core/window_helpers.h"

namespace kestrune {

namespace {

const char* const kForm = "Form_Kestrune_SpeakerCard";
Form_Kestrune_SpeakerCard* g_card = nullptr;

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

bool Print_Image_Page(const QImage& image, double x_twips, double y_twips) {
    QPrinter& printer = Program_Printer();
    QPainter painter;
    if (!painter.begin(&printer)) {
        const std::string reason = printer.outputFormat() == QPrinter::PdfFormat
                                       ? "the file " + printer.outputFileName().toStdString() + " cannot be written"
                                       : "the printer " + printer.printerName().toStdString() + " cannot be opened";
        Report_Print_Failure(nullptr, reason);
        return false;
    }
    // Page coordinates: twips from the page's top-left corner.
    const double dpi = printer.resolution();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double to_dev = dpi / 1440.0;
    const QPointF at(x_twips * to_dev - (page.left() - paper.left()), y_twips * to_dev - (page.top() - paper.top()));
    const QSizeF size(image.width() * kTwipsPerPixel * to_dev, image.height() * kTwipsPerPixel * to_dev);
    painter.drawImage(QRectF(at, size), image);
    return painter.end();
}

void Print_Window_Page(QWidget* owner, const std::string& caption, const std::function<bool()>& print_page) {
    if (Show_Printer_Dialog_Setting() || Alt_Pressed()) Select_Printer(owner);
    QPrinter& printer = Program_Printer();
    const std::string device = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName().toStdString()
                                                                             : printer.printerName().toStdString();
    Frm_progress& progress = Frm_progress::instance();
    progress.Set_Caption(caption + "\r\n" + device);
    progress.show();
    Do_Sleep(600, true);
    progress.Set_Percent(10);
    if (!print_page()) return;
    progress.Set_Percent(100);
    Do_Sleep(1000, true);
    progress.hide();
}

Form_Kestrune_SpeakerCard* Form_Kestrune_SpeakerCard::Loaded() { return g_card; }

Form_Kestrune_SpeakerCard* Form_Kestrune_SpeakerCard::Load() {
    if (g_card) return g_card;
    if (g_Program_Ending) return nullptr;
    g_card = new Form_Kestrune_SpeakerCard();
    return g_card;
}

Form_Kestrune_SpeakerCard::Form_Kestrune_SpeakerCard() : QMainWindow(nullptr) {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    setObjectName(kForm);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Kestrune HDMI SpeakerCard");

    auto* central = new QWidget(this);
    central->setObjectName("central");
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
    Picture1_ = new PictureBox(central);
    Picture1_->setObjectName("Picture1");
    Picture1_->setInnerSize(8, 8);
    Picture1_->hide();

    QMenu* menu_form = menuBar()->addMenu("Form");
    menu_form->setObjectName("menu_form");
    QAction* item_print = menu_form->addAction("Print");
    item_print->setObjectName("item_print");
    connect(item_print, &QAction::triggered, this, [this] { item_print_Click(); });

    adjustSize();
    Register_Window(this);
    fill_Boxes();
}

Form_Kestrune_SpeakerCard::~Form_Kestrune_SpeakerCard() {
    if (g_card == this) g_card = nullptr;
}

void Form_Kestrune_SpeakerCard::closeEvent(QCloseEvent* e) {
    if (g_card == this) g_card = nullptr;
    e->accept();
}

void Form_Kestrune_SpeakerCard::fill_Boxes() {
    for (int i = 0; i < 6; ++i) Paint_box(Picture_box_[size_t(i)], int16_t(i + 1));
}

void Form_Kestrune_SpeakerCard::item_print_Click() {
    Trap(Of_Form("item_print_Click", kForm),
         [&] { Print_Window_Page(this, "Printing spkr card on", [this] { return Print_Me(); }); });
}

bool Form_Kestrune_SpeakerCard::Print_Me() {
    const QImage client = centralWidget()->grab().toImage();
    Picture1_->image() = client;
    Picture1_->Refresh();
    return Print_Image_Page(client, 300, 1200);
}

}  // namespace kestrune
