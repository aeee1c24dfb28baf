/*
 * Drives the single progress window through its public calls and checks the caption label and the
 * progress bar, which it finds by object name. Every test fetches the window through instance(),
 * and nothing resets it between tests, so a caption, font or size set in one test can carry into
 * the next. The last test closes the window and flushes deferred deletes. It then checks that
 * instance() builds a new window whose bar starts again at 0.
 */
#include "core/progress_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QProgressBar>

#include "core/form_registry.h"
#include "core/window_helpers.h"
#include "tests/support/fixtures.h"

namespace kestrune {
namespace {

TEST(ProgressWindow, ShowsItsCaptionAndPercent) {
    Frm_progress& p = Frm_progress::instance();
    EXPECT_EQ(&p, &Frm_progress::instance());  // one window
    EXPECT_EQ(p.objectName().toStdString(), "Frm_progress");
    EXPECT_NE(Window_Form_Id(&p), 0u);  // a loaded window
    p.show();
    p.Set_Caption("Appending frames");
    p.Set_Percent(40);
    auto* caption = p.findChild<QLabel*>("Text_caption");
    auto* bar = p.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_TRUE(caption && bar);
    EXPECT_EQ(caption->text().toStdString(), "Appending frames");
    EXPECT_EQ(bar->value(), 40);

    // Values outside the bar's range change nothing; its ends are taken.
    for (int16_t v : {int16_t{101}, int16_t{-1}, int16_t{32767}}) {
        p.Set_Percent(v);
        // 101 is one past the top, -1 is one below the bottom, and 32767 is the int16_t maximum;
        // after each of them the bar must still read the 40 set before the loop.
        EXPECT_EQ(bar->value(), 40) << v;
    }
    p.Set_Percent(100);
    EXPECT_EQ(bar->value(), 100);
    p.Set_Percent(0);
    EXPECT_EQ(bar->value(), 0);

    p.Set_Caption("Printing\npage 2");
    EXPECT_EQ(caption->text().toStdString(), "Printing\npage 2");
    p.hide();
}

TEST(ProgressWindow, ResizingPlacesTheBarAndCaption) {
    Frm_progress& p = Frm_progress::instance();
    p.resize(300, 120);
    p.show();
    auto* bar = p.findChild<QProgressBar*>("ProgressBar1");
    auto* caption = p.findChild<QLabel*>("Text_caption");
    // At this window size the bar is expected at 210 pixels, which is 0.7 of the 300-pixel width.
    EXPECT_EQ(bar->width(), 210);
    EXPECT_EQ(bar->x(), 30);  // (300 - 210) / 3
    // The caption is inset 20 twips on each side, so its width is the window width less 40 twips
    // converted to pixels.
    EXPECT_EQ(caption->x(), Twips_To_Px(20));
    EXPECT_EQ(caption->width(), 300 - Twips_To_Px(40));
    p.hide();
}

TEST(ProgressWindow, AdaptFontShrinksALongCaptionToFit) {
    Frm_progress& p = Frm_progress::instance();
    auto* caption = p.findChild<QLabel*>("Text_caption");
    p.Set_Caption("Short");
    p.Adapt_Font();
    // A short caption is expected at 14 points after Adapt_Font.
    EXPECT_EQ(caption->font().pointSize(), 14);

    p.Set_Caption("Appending 500 frames to the recording of heat 12, please wait");
    p.Adapt_Font();
    const int size = caption->font().pointSize();
    EXPECT_LT(size, 14);
    EXPECT_GE(size, 1);
    QFontMetricsF fm(caption->font(), caption);
    // At the 1-point floor the text may still overflow, so the fit is checked only above it,
    // against 90% of the label width plus one pixel for rounding.
    if (size > 1) {
        EXPECT_LE(fm.horizontalAdvance(caption->text()), 0.9 * caption->width() + 1);
    }

    // An empty caption keeps the caption's font.
    p.Set_Caption("");
    p.Adapt_Font();
    EXPECT_EQ(caption->font().pointSize(), size);
}

TEST(ProgressWindow, UnloadingItLetsTheNextUseLoadItAgain) {
    Frm_progress::instance().Set_Percent(55);
    ASSERT_TRUE(Frm_progress::instance().close());
    EXPECT_FALSE(Frm_progress::exists());
    // Flushing DeferredDelete events destroys the closed window, so the next instance() builds a
    // new one that no longer holds the 55 set above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Frm_progress::instance().findChild<QProgressBar*>("ProgressBar1")->value(), 0);
}

}  // namespace
}  // namespace kestrune
