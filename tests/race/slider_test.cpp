// The frame slider draws its tick marks from a picture made once per look: it shows the
// same pixels as a plain QSlider in the same state, and makes the picture again only when
// something the tick marks depend on changes.
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>

#include "race/slider.h"

namespace kestrune {
namespace {

struct Look {
    const char* name;
    Qt::Orientation orientation;
    QSlider::TickPosition ticks;
    int minimum, maximum, interval, value;
    bool enabled = true;
    bool focus = false;
};

QImage shown(QWidget& w) {
    QApplication::processEvents();
    return w.grab().toImage();
}

// What a slider shows once the style has drawn its look before: the style's first paint of
// a look (its groove picture not yet made) leaves the tick marks another colour.
QImage settled(QWidget& w) {
    (void)shown(w);
    return shown(w);
}

TEST(Slider, LooksAsAPlainSliderInEveryState) {
    const Look looks[] = {
        {"first of 10,000 fields", Qt::Horizontal, QSlider::TicksBelow, 1, 20000, 3, 1},
        {"second", Qt::Horizontal, QSlider::TicksBelow, 1, 20000, 3, 2},
        {"middle", Qt::Horizontal, QSlider::TicksBelow, 1, 6667, 3, 3333},
        {"last", Qt::Horizontal, QSlider::TicksBelow, 1, 6667, 3, 6667},
        {"few images", Qt::Horizontal, QSlider::TicksBelow, 1, 12, 3, 7},
        {"ticks above", Qt::Horizontal, QSlider::TicksAbove, 1, 500, 3, 100},
        {"ticks on both sides", Qt::Horizontal, QSlider::TicksBothSides, 1, 500, 1, 250},
        {"no tick interval", Qt::Horizontal, QSlider::TicksBelow, 0, 100, 0, 40},
        {"no ticks", Qt::Horizontal, QSlider::NoTicks, 1, 500, 3, 100},
        {"vertical", Qt::Vertical, QSlider::TicksBothSides, 1, 300, 3, 120},
        {"disabled", Qt::Horizontal, QSlider::TicksBelow, 1, 6667, 3, 50, false},
        {"with the focus", Qt::Horizontal, QSlider::TicksBelow, 1, 6667, 3, 50, true, true},
    };
    for (const char* style_name : {"Fusion", "Windows"}) {
        const std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(style_name)));
        ASSERT_NE(style, nullptr) << style_name;
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(style_name) + ", " + look.name);
            QWidget top;
            top.resize(1000, 420);
            QSlider plain(look.orientation, &top);
            Slider cached(look.orientation, &top);
            for (QSlider* s : {&plain, static_cast<QSlider*>(&cached)}) {
                s->setStyle(style.get());
                s->setTickPosition(look.ticks);
                s->setRange(look.minimum, look.maximum);
                s->setTickInterval(look.interval);
                s->setValue(look.value);
                s->setEnabled(look.enabled);
                // The focus (which draws the tick marks in another colour) only where given.
                if (!look.focus) s->setFocusPolicy(Qt::NoFocus);
                if (look.orientation == Qt::Horizontal)
                    s->setGeometry(0, s == &plain ? 0 : 200, 980, 30);
                else
                    s->setGeometry(s == &plain ? 0 : 500, 0, 30, 400);
            }
            top.show();
            if (look.focus) plain.setFocus();
            const QImage a = settled(plain);
            if (look.focus) cached.setFocus();
            const QImage b = settled(cached);
            ASSERT_FALSE(a.isNull());
            EXPECT_TRUE(a == b);
        }
    }
}

TEST(Slider, MakesItsTickPictureOnlyWhenTheTickMarksChangeAndStillLooksPlain) {
    QWidget top;
    top.resize(1000, 100);
    QSlider plain(Qt::Horizontal, &top);
    Slider s(Qt::Horizontal, &top);
    for (QSlider* x : {&plain, static_cast<QSlider*>(&s)}) {
        x->setTickPosition(QSlider::TicksBelow);
        x->setRange(1, 20000);
        x->setTickInterval(3);
        x->setFocusPolicy(Qt::NoFocus);
        x->setGeometry(0, x == &plain ? 0 : 50, 980, 30);
    }
    top.show();
    (void)settled(plain);
    (void)settled(s);
    EXPECT_EQ(s.Tick_Pictures_Made(), 1);
    // Stepping through the images moves the handle only.
    for (int v = 1; v <= 40; ++v) {
        plain.setValue(v);
        s.setValue(v);
        ASSERT_TRUE(settled(plain) == settled(s)) << v;
    }
    EXPECT_EQ(s.Tick_Pictures_Made(), 1);
    struct Change {
        const char* what;
        void (*apply)(QSlider&);
    } changes[] = {
        {"another recording's length", [](QSlider& x) { x.setMaximum(5000); }},
        {"another tick interval", [](QSlider& x) { x.setTickInterval(5); }},
        {"another width", [](QSlider& x) { x.resize(700, 30); }},
        {"disabled", [](QSlider& x) { x.setEnabled(false); }},
        {"enabled again", [](QSlider& x) { x.setEnabled(true); }},
    };
    int made = 1;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(plain);
        c.apply(s);
        EXPECT_TRUE(settled(plain) == settled(s));
        EXPECT_EQ(s.Tick_Pictures_Made(), ++made);
        plain.setValue(plain.value() + 1);
        s.setValue(s.value() + 1);
        EXPECT_TRUE(settled(plain) == settled(s));
        EXPECT_EQ(s.Tick_Pictures_Made(), made);
    }
}

}  // namespace
}  // namespace kestrune
