// The speaker card (fill, boxes, print) and the registration window's "Print form", printed
// to PDF files and read back with the poppler tools.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "events/form_kestrune_speakercard.h"
#include "imaging/picture_box.h"
#include "platform/key_state.h"
#include "tests/events/event_fixture.h"
#include "tests/support/pdf_pages.h"

namespace kestrune {
namespace {

using ktest::EventTest;
using ktest::small_event_file;
using ktest::write_bytes;
using ktest::pdf_page;
using ktest::pdf_pages;

bool near(QColor a, QColor b, int within = 40) {
    return std::abs(a.red() - b.red()) < within && std::abs(a.green() - b.green()) < within &&
           std::abs(a.blue() - b.blue()) < within;
}

// Bounding box of the pixels near a colour.
QRect find_colour(const QImage& img, QColor c, int within = 40) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixelColor(x, y), c, within)) r = r.united(QRect(x, y, 1, 1));
    return r;
}

// Pages are rendered at 96 dots per inch: one dot is 15 twips, a screen pixel at its own size.
constexpr int kDpi = 96;

// Each colour's patch of the window's picture `shown` is on the page at the same size,
// `corner` dots from the top-left corner of the program printer's printable area. The
// colours are matched closely, as the page's picture is stored compressed: the smudged
// edges of a bright red "6" come near box 1's red.
void expect_at_own_size(const QImage& page, const QImage& shown, QPoint corner, std::initializer_list<QColor> colours) {
    const QMarginsF margins = Program_Printer().pageLayout().margins(QPageLayout::Point);
    const QPointF at = QPointF(margins.left(), margins.top()) * kDpi / 72.0 + QPointF(corner);
    for (const QColor& c : colours) {
        SCOPED_TRACE(c.name().toStdString());
        const QRect on_screen = find_colour(shown, c, 20);
        const QRect on_page = find_colour(page, c, 20);
        ASSERT_FALSE(on_screen.isNull());
        ASSERT_FALSE(on_page.isNull());
        EXPECT_NEAR(on_page.left(), at.x() + on_screen.left(), 2);
        EXPECT_NEAR(on_page.top(), at.y() + on_screen.top(), 2);
        EXPECT_NEAR(on_page.width(), on_screen.width(), 2);
        EXPECT_NEAR(on_page.height(), on_screen.height(), 2);
    }
}

class PrintTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        pdf = dir.file("out.pdf");
        QPrinter& p = Program_Printer();
        saved_format_ = p.outputFormat();
        saved_file_ = p.outputFileName();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        set_printer_dialog([this](QWidget*, const QPrinter&, Printer_Choice&) {
            ++printer_dialogs;
            return false;
        });
    }
    void TearDown() override {
        set_printer_dialog(nullptr);
        QPrinter& p = Program_Printer();
        p.setOutputFormat(saved_format_);
        p.setOutputFileName(saved_file_);
        if (Frm_progress::exists()) Frm_progress::instance().hide();
        EventTest::TearDown();
    }
    Form_event_registration* heat_two() {
        const std::string path = dir.file("spring.xml");
        write_bytes(path, small_event_file());
        Form_event_registration* f = load_with(path);
        f->show();
        f->UpDown_heat()->stepUp();
        return f;
    }
    std::string pdf;
    int printer_dialogs = 0;

private:
    QPrinter::OutputFormat saved_format_ = QPrinter::NativeFormat;
    QString saved_file_;
};

TEST_F(PrintTest, SpeakerCardIsFilledFromTheHeatShown) {
    Form_event_registration* f = heat_two();
    f->findChild<QAction*>("item_print_speaker_card")->trigger();
    Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Loaded();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->windowTitle(), "Kestrune HDMI SpeakerCard");
    EXPECT_EQ(card->Label_event()->text(), "Spring Cup");
    EXPECT_EQ(card->Label_heat_name()->text(), "Puppy final");
    EXPECT_EQ(card->Label_heat_num()->text(), "2");
    EXPECT_EQ(card->Label_start()->text(), "13:35");
    EXPECT_EQ(card->Label_length()->text(), "480");
    const char* dogs[] = {"Alpha", "", "Charlie", "", "", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(card->Label_dog_name(i)->text().toStdString(), dogs[i]) << i;
    EXPECT_EQ(card->findChild<QLabel*>("Label_dog_name(0)"), card->Label_dog_name(0));

    // The pictures show boxes 1 to 6 in their colours, from the first picture on.
    const QColor backs[] = {QColor(181, 0, 0), QColor(64, 117, 202), QColor(255, 255, 255), QColor(0, 0, 0),
                            QColor(231, 177, 27)};
    for (int i = 0; i < 5; ++i) {
        const QImage& img = card->Picture_box(i)->image();
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(near(img.pixelColor(img.width() - 2, img.height() / 2), backs[i])) << "picture " << i;
    }

    // Without an open file the card shows what the boxes show.
    f->item_close_event_file_Click();
    f->item_print_speaker_card_Click();
    EXPECT_EQ(card->Label_event()->text(), "");
    EXPECT_EQ(card->Label_length()->text(), "480");
    EXPECT_EQ(card->Label_dog_name(0)->text(), "");
}

TEST_F(PrintTest, SpeakerCardPrintsItsImageAtItsPlace) {
    Form_event_registration* f = heat_two();
    f->item_print_speaker_card_Click();
    Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Loaded();
    ASSERT_NE(card, nullptr);
    const uint32_t before = env.clock.tick();
    card->findChild<QAction*>("item_print")->trigger();
    EXPECT_EQ(printer_dialogs, 0);
    EXPECT_GE(env.clock.tick() - before, 1600u);  // the two waits ran on the fake clock
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    EXPECT_EQ(Frm_progress::instance().Text_caption()->text().toStdString(), "Printing spkr card on\r\n" + pdf);
    EXPECT_FALSE(card->Picture1()->image().isNull());
    ASSERT_EQ(pdf_pages(pdf), 1);

    const QImage page = pdf_page(pdf, dir.file("card"), kDpi);
    ASSERT_FALSE(page.isNull());
    // At its own size, 300 twips (20 dots) from the printable area's left edge and 1200 (80
    // dots) from its top: boxes 1 (red) and 2 (blue) where they are on the card.
    expect_at_own_size(page, card->centralWidget()->grab().toImage(), QPoint(20, 80),
                       {QColor(181, 0, 0), QColor(64, 117, 202)});
}

TEST_F(PrintTest, PrinterDialogWhenAskedForOrAltHeld) {
    Form_event_registration* f = heat_two();
    f->item_print_speaker_card_Click();
    Form_Kestrune_SpeakerCard* card = Form_Kestrune_SpeakerCard::Loaded();

    Write_INI("Settings", "show_printer_dialog", "1", g_ini_File_Path);
    card->item_print_Click();
    EXPECT_EQ(printer_dialogs, 1);
    Write_INI("Settings", "show_printer_dialog", "0", g_ini_File_Path);

    KeyTracker::instance();
    QTest::keyPress(card, Qt::Key_Alt, Qt::AltModifier);
    card->item_print_Click();
    f->item_print_form_Click();
    QTest::keyRelease(card, Qt::Key_Alt);
    EXPECT_EQ(printer_dialogs, 3);
    f->item_print_form_Click();
    EXPECT_EQ(printer_dialogs, 3);
}

TEST_F(PrintTest, PrintFormPrintsTheWindowAsShown) {
    Form_event_registration* f = heat_two();
    QApplication::setActiveWindow(f);  // the activation paints the box numbers
    f->findChild<QAction*>("intem_print_form")->trigger();
    EXPECT_EQ(Frm_progress::instance().Text_caption()->text().toStdString(), "Printing form, on\r\n" + pdf);
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    ASSERT_EQ(pdf_pages(pdf), 1);
    const QImage page = pdf_page(pdf, dir.file("form"), kDpi);
    ASSERT_FALSE(page.isNull());
    // At its own size from the printable area's corner: box 1 of the window where it is on
    // the screen.
    expect_at_own_size(page, f->grab().toImage(), QPoint(0, 0), {QColor(181, 0, 0)});
}

TEST_F(PrintTest, APrinterThatCannotOpenIsReported) {
    Program_Printer().setOutputFileName(QString::fromStdString(dir.file("missing/out.pdf")));
    Form_event_registration* f = heat_two();
    f->item_print_speaker_card_Click();
    Form_Kestrune_SpeakerCard::Loaded()->item_print_Click();
    EXPECT_TRUE(env.prompter.shown("Printing failed: "));
    EXPECT_FALSE(Frm_progress::instance().isVisible());
}

}  // namespace
}  // namespace kestrune
