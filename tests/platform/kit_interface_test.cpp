// The interface-kit layer: backends by KESTRUNE_KIT, version texts, and the virtual start
// box's attach, detach and input events on the GUI thread.
#include <QCheckBox>
#include <QCoreApplication>
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/interface_kit.h"

using namespace kestrune::kit;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Everything a kit reported, in order, as short texts ("attach", "detach", "in 3 on").
struct Log {
    std::vector<std::string> events;
    void watch(InterfaceKit& k) {
        QObject::connect(&k, &InterfaceKit::attached, [this] { events.push_back("attach"); });
        QObject::connect(&k, &InterfaceKit::detached, [this] { events.push_back("detach"); });
        QObject::connect(&k, &InterfaceKit::inputChanged, [this](int i, bool s) {
            events.push_back("in " + std::to_string(i) + (s ? " on" : " off"));
        });
    }
    std::vector<std::string> take() {
        QCoreApplication::processEvents();
        auto e = std::move(events);
        events.clear();
        return e;
    }
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("KESTRUNE_KIT", nullptr);
        env.set("KESTRUNE_KIT_SERIAL", nullptr);
        env.set("KESTRUNE_KIT_PANEL", nullptr);
        virtual_start_box().reset();
        QCoreApplication::processEvents();
    }
    void TearDown() override { virtual_start_box().reset(); }
    EnvGuard env;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(KitTest, BackendsAndVersionTexts) {
    const std::string a = "Phidget COM Library 2.1.8", b = "Phidget21 - Version 2.1.8";
    struct Case { const char* kit; bool creates; bool right_version; };
    const Case cases[] = {
        {nullptr, true, true}, {"virtual", true, true}, {"unplugged", true, true},
        {"wrong-version", true, false}, {"absent", false, false}, {"Virtual", false, false}, {"usb", false, false},
    };
    for (const auto& c : cases) {
        EnvGuard g;
        g.set("KESTRUNE_KIT", c.kit);
        const char* name = c.kit ? c.kit : "(unset)";
        if (!c.creates) {
            EXPECT_THROW(InterfaceKit::create(), KitError) << name;
            continue;
        }
        auto kit = InterfaceKit::create();
        const std::string v = kit->LibraryVersion();
        EXPECT_EQ(v.find(a) != std::string::npos && v.find(b) != std::string::npos, c.right_version)
            << name << ": " << v;
        EXPECT_FALSE(kit->DeviceName().empty());
    }
}

TEST_F(KitTest, OpenAttachesThenReportsEachInputThatIsOn) {
    env.set("KESTRUNE_KIT_SERIAL", "48213");
    virtual_start_box().reset();
    virtual_start_box().set_input(1, true);
    virtual_start_box().set_input(4, true);
    auto kit = InterfaceKit::create();
    Log log;
    log.watch(*kit);
    EXPECT_EQ(log.take(), Strings{});  // nothing before Open
    EXPECT_FALSE(kit->IsAttached());
    EXPECT_EQ(kit->SerialNumber(), 0);
    kit->Open(0);
    kit->Open(0);  // a second open does nothing
    EXPECT_TRUE(log.events.empty());  // events come through the event loop, not inside Open
    EXPECT_EQ(log.take(), (Strings{"attach", "in 1 on", "in 4 on"}));
    EXPECT_TRUE(kit->IsAttached());
    EXPECT_EQ(kit->SerialNumber(), 48213);
    EXPECT_TRUE(kit->InputState(1));
    EXPECT_FALSE(kit->InputState(0));
}

TEST_F(KitTest, InputChangesUnplugAndPlugReachEveryOpenKit) {
    auto kit = InterfaceKit::create();
    auto about_box_kit = InterfaceKit::create();  // created, never opened: hears nothing
    Log log, other;
    log.watch(*kit);
    other.watch(*about_box_kit);
    kit->Open();
    log.take();
    auto& box = virtual_start_box();

    box.set_input(3, true);
    box.set_input(3, true);  // no change, no event
    box.set_input(0, true);
    EXPECT_TRUE(kit->InputState(3));  // the state is seen at once
    EXPECT_EQ(log.take(), (Strings{"in 3 on", "in 0 on"}));

    kit->SetOutputState(0, true);
    EXPECT_TRUE(box.output(0));
    EXPECT_TRUE(kit->OutputState(0));

    box.unplug();
    EXPECT_FALSE(kit->IsAttached());
    EXPECT_FALSE(kit->InputState(3));  // a detached kit reads its inputs off
    kit->SetOutputState(0, false);     // ignored while detached: the lamp keeps its state
    EXPECT_TRUE(box.output(0));
    box.set_input(2, true);            // no event while unplugged
    EXPECT_EQ(log.take(), Strings{"detach"});
    EXPECT_EQ(kit->SerialNumber(), 112233);  // the last serial stays

    box.plug();
    EXPECT_EQ(log.take(), (Strings{"attach", "in 0 on", "in 2 on", "in 3 on"}));
    EXPECT_EQ(other.take(), Strings{});

    EXPECT_THROW(kit->InputState(8), KitError);
    EXPECT_THROW(kit->InputState(-1), KitError);
    EXPECT_THROW(kit->SetOutputState(8, true), KitError);
}

TEST_F(KitTest, UnpluggedLibraryOrAnotherSerialNeverAttachesAndABadSerialIsRefused) {
    {
        EnvGuard g;
        g.set("KESTRUNE_KIT", "unplugged");
        auto kit = InterfaceKit::create();
        Log log;
        log.watch(*kit);
        kit->Open();
        virtual_start_box().set_input(2, true);
        virtual_start_box().unplug();
        virtual_start_box().plug();
        EXPECT_EQ(log.take(), Strings{});
        EXPECT_FALSE(kit->IsAttached());
        EXPECT_FALSE(kit->InputState(2));
    }
    {
        // A kit opened for another serial number never attaches to this box.
        auto kit = InterfaceKit::create();
        Log log;
        log.watch(*kit);
        kit->Open(virtual_start_box().serial() + 1);
        virtual_start_box().unplug();
        virtual_start_box().plug();
        EXPECT_EQ(log.take(), Strings{});
        EXPECT_FALSE(kit->IsAttached());
        auto exact = InterfaceKit::create();
        exact->Open(virtual_start_box().serial());
        EXPECT_TRUE(exact->IsAttached());
    }
    for (const char* bad : {"12ab", "-5", "99999999999"}) {
        EnvGuard g;
        g.set("KESTRUNE_KIT_SERIAL", bad);
        EXPECT_THROW(InterfaceKit::create(), KitError) << bad;
    }
}

TEST_F(KitTest, APulledKitDropsItsPendingAttachAndTheDestroyedKitHearsNothing) {
    auto kit = InterfaceKit::create();
    Log log;
    log.watch(*kit);
    kit->Open();
    virtual_start_box().unplug();  // before the attach event ran
    EXPECT_EQ(log.take(), Strings{"detach"});
    virtual_start_box().plug();
    kit.reset();  // queued events of a destroyed kit are discarded
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(KitTest, AnInputChangedBeforeTheAttachEventRanIsReportedOnce) {
    // The attach event reports the inputs as they were at the attach; a change made before
    // that event ran follows as its own event, so each change is heard exactly once.
    struct Case { const char* what; bool on_at_open; bool then; Strings want; };
    const Case cases[] = {
        {"switched on", false, true, {"attach", "in 2 on"}},
        {"switched off", true, false, {"attach", "in 2 on", "in 2 off"}},
    };
    for (const auto& c : cases) {
        virtual_start_box().reset();
        virtual_start_box().set_input(2, c.on_at_open);
        auto kit = InterfaceKit::create();
        Log log;
        log.watch(*kit);
        kit->Open();
        virtual_start_box().set_input(2, c.then);  // before the event loop ran
        EXPECT_EQ(log.take(), c.want) << c.what;
    }
}

TEST_F(KitTest, ThePanelDrivesTheVirtualBox) {
    env.set("KESTRUNE_KIT_PANEL", "1");
    auto kit = InterfaceKit::create();
    Log log;
    log.watch(*kit);
    kit->Open();
    log.take();
    QWidget* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "Virtual start box") panel = w;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Virtual start box");
    auto* armed = panel->findChild<QCheckBox*>("Check_input_1");
    ASSERT_NE(armed, nullptr);
    armed->setChecked(true);
    EXPECT_TRUE(virtual_start_box().input(1));
    EXPECT_EQ(log.take(), Strings{"in 1 on"});
    virtual_start_box().set_input(1, false);  // the panel follows the box
    EXPECT_FALSE(armed->isChecked());
    panel->close();
}
