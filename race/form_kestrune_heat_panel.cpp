// The heat panel: the small "Heat" frame with the heat number, and the "Heat data" panel
// with the event file, heat and the six dogs by box, filled from the event file.
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/settings.h"
#include "imaging/picture_box.h"
#include "race/event_window.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// The object name lets the label be found by name later; with no caption the label starts empty.
QLabel* make_label(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A framed label of the heat data panel.
QLabel* framed_label(QWidget* parent, QVBoxLayout* into, const char* frame_name,
                     const QString& caption, const char* label_name) {
    // Each label gets its own titled group box, appended to `into`; the label is returned so the
    // caller can keep a pointer to it.
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(frame_name));
    auto* layout = new QVBoxLayout(frame);
    QLabel* l = make_label(frame, label_name);
    l->setMinimumWidth(180);
    layout->addWidget(l);
    into->addWidget(frame);
    return l;
}

}  // namespace

// Frame_dogs_Heat must already exist with a QVBoxLayout, because its layout is cast below without
// a check.
void Form_Kestrune::Build_heat_panel_controls() {
    Frame_heat = new QGroupBox(QStringLiteral("Heat"), Frame_controls);
    Frame_heat->setObjectName(QStringLiteral("Frame_heat"));
    auto* grid = new QGridLayout(Frame_heat);
    UpDown_heat = new QSpinBox(Frame_heat);
    UpDown_heat->setObjectName(QStringLiteral("UpDown_heat"));
    UpDown_heat->setToolTip(QStringLiteral("Change Heat"));
    // The spinner starts at 0, and the range lets heat numbers run from 0 to 32767.
    UpDown_heat->setRange(0, 32767);
    UpDown_heat->setValue(0);
    Label_heat_num = make_label(Frame_heat, "Label_heat_num");
    Label_heat_name = make_label(Frame_heat, "Label_heat_name", QStringLiteral("Heat name"));
    Label_heat_name->setToolTip(QStringLiteral("Displays Heat Name"));
    Label_event = make_label(Frame_heat, "Label_event", QStringLiteral("Event name"));
    Label_event->setToolTip(QStringLiteral("Displays Event Name"));
    Label_day = make_label(Frame_heat, "Label_day", QStringLiteral("Event day"));
    Label_day->setToolTip(QStringLiteral("Displays Race Day"));
    Label_heat_length = make_label(Frame_heat, "Label_heat_length", QStringLiteral("Length"));
    // Rows 0 and 1 (event, day) and row 3 (heat name) span all three columns; row 2 holds the
    // spinner, the heat number and the length side by side.
    grid->addWidget(Label_event, 0, 0, 1, 3);
    grid->addWidget(Label_day, 1, 0, 1, 3);
    grid->addWidget(UpDown_heat, 2, 0);
    grid->addWidget(Label_heat_num, 2, 1);
    grid->addWidget(Label_heat_length, 2, 2);
    grid->addWidget(Label_heat_name, 3, 0, 1, 3);
    Controls_Column()->addWidget(Frame_heat);
    // This is connected after setValue(0), so building the panel does not run UpDown_heat_Change.
    connect(UpDown_heat, &QSpinBox::valueChanged, this, [this] { UpDown_heat_Change(); });

    // "Heat data": its own frames above the "Hide" button the frame made.
    auto* panel = static_cast<QVBoxLayout*>(Frame_dogs_Heat->layout());
    // The data frames and the dogs box go in one layout, which is inserted at index 0 so it sits
    // above what the panel already holds.
    auto* top = new QVBoxLayout;
    Label_event_file = framed_label(Frame_dogs_Heat, top, "Frame_event_file",
                                    QStringLiteral("Event file name"), "Label_event_file");
    Label_event_name = framed_label(Frame_dogs_Heat, top, "Frame_event_name",
                                    QStringLiteral("Event name"), "Label_event_name");
    Label_heat_number2 = framed_label(Frame_dogs_Heat, top, "Frame_heat_ID",
                                      QStringLiteral("Heat number"), "Label_heat_number2");
    Label_heat_name2 =
        framed_label(Frame_dogs_Heat, top, "Frame1", QStringLiteral("Heat name"), "Label_heat_name2");
    auto* dogs = new QGroupBox(QStringLiteral("Dogs"), Frame_dogs_Heat);
    dogs->setObjectName(QStringLiteral("Frame_dogs"));
    auto* dogs_grid = new QGridLayout(dogs);
    // Index i is box i+1: Display_Heat_Data fills Label_dog[box - 1] for boxes 1 to 6.
    for (int i = 0; i < 6; ++i) {
        Picture_dognum[i] = new PictureBox(dogs);
        Picture_dognum[i]->setObjectName(QStringLiteral("Picture_dognum(%1)").arg(i));
        Picture_dognum[i]->setInnerSize(28, 28);
        // The fixed size is taken after setInnerSize, so the grid cannot stretch the number
        // picture.
        Picture_dognum[i]->setFixedSize(Picture_dognum[i]->size());
        Label_dog[i] = new QLabel(dogs);
        Label_dog[i]->setObjectName(QStringLiteral("Label_dog(%1)").arg(i));
        Label_dog[i]->setMinimumWidth(160);
        dogs_grid->addWidget(Picture_dognum[i], i, 0);
        dogs_grid->addWidget(Label_dog[i], i, 1);
    }
    top->addWidget(dogs);
    panel->insertLayout(0, top);
}

// Nothing happens while a recording file is open for viewing or when no event file is loaded;
// otherwise the panel is shown, filled and the heat stored.
void Form_Kestrune::UpDown_heat_Change() {
    Trap_Proc("UpDown_heat_Change", [&] {
        const bool viewing = Has_Recording_Object() && Recording_Object().File_open();
        if (viewing || !g_Event_File_Loaded) return;
        // Also while a recording is initiated: that recording keeps the heat it was initiated
        // with, and the next initiation takes the heat shown now. The panel opens over the
        // picture's top left corner, inside the window whatever width it is arranged to.
        Frame_dogs_Heat->adjustSize();
        // The offset is 8 pixels right and down from the picture's position in the shared parent.
        Frame_dogs_Heat->move(Picture_out->x() + 8, Picture_out->y() + 8);
        Frame_dogs_Heat->show();
        Frame_dogs_Heat->raise();
        Display_Heat_Data();
        // The chosen heat is written under Settings/Heat_ID in the ini file.
        Write_INI("Settings", "Heat_ID", std::to_string(UpDown_heat->value()), g_ini_File_Path);
    });
}

// The heat number comes from the spinner and fills both the small Heat frame and the Heat data
// panel.
void Form_Kestrune::Display_Heat_Data() {
    Trap_Proc("Display_Heat_Data", [&] {
        const int h = UpDown_heat->value();
        auto q = [](const std::string& s) { return QString::fromStdString(s); };
        // Without an event file, the frame shows "Test" for heat and event names and leaves
        // number, day and length blank.
        if (!g_Event_File_Loaded) {
            Label_heat_length->clear();
            Label_day->clear();
            Label_heat_num->clear();
            Label_heat_name->setText(QStringLiteral("Test"));
            Label_heat_name->setToolTip(QStringLiteral("Test"));
            Label_event->setText(QStringLiteral("Test"));
            return;
        }
        Frame_heat->show();
        Label_event_file->setText(q(ParsePath(g_Current_Event_File, 0)));
        Label_event_name->setText(q(Event_name()));
        Label_heat_number2->setText(QString::number(h));
        Label_heat_name2->setText(q(Heat_Name(h)));
        // This is the same value as h, since the label was just set from it: h = 7 gives the text
        // "7", read back as 7.
        const int heat = Label_heat_number2->text().toInt();
        for (int box = 1; box <= 6; ++box) Label_dog[box - 1]->setText(q(Reg_Dog_Name(heat, box)));
        Label_day->setText(q(Event_Day_Text()));
        Label_heat_num->setText(QString::number(h));
        const QString name = q(Heat_Name(h));
        Label_heat_name->setText(name);
        Label_heat_name->setToolTip(name);
        const QString event = q(Event_name());
        Label_event->setText(event);
        Label_event->setToolTip(event);
        std::string length = Heat_Length(h);
        // The unit is added only to a known length: "480" becomes "480 m", while an empty length
        // leaves the label blank.
        if (!length.empty()) length += " m";
        Label_heat_length->setText(q(length));
    });
}

}  // namespace kestrune
