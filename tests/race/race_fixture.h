#pragma once
// Shared set-up of the race window tests: one program scope (fake clock, recording
// prompter, private data folder, recorded error reports, end and quit recorders, synthetic
// capture sources, the chosen kit backend), with the fake clock's pump running the Qt event
// loop once, so queued kit events arrive during the start-up's pumped wait. The race-window
// state outside the scope (the window itself, the settings dialog, the instance lock, the
// kit presence flag) is put back at the end.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "capture/form_select_video.h"
#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/trace.h"
#include "events/form_event_registration.h"
#include "platform/instance_lock.h"
#include "platform/kit/interface_kit.h"
#include "platform/trace_transport.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/phidget_check.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

class RaceWindowTest : public ::testing::Test {
protected:
    // The scope's options; a test fixture may choose others.
    virtual test::Program_Options options() const { return {}; }

    void SetUp() override {
        scope = std::make_unique<test::Program_Scope>(options());
        scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
        m_Phidget_Present = false;
    }

    void TearDown() override {
        delete window;
        window = nullptr;
        if (Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded()) delete d;
        Form_select_Video::Unload();
        Form_event_registration::Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Program_Instance_Lock().Release();
        m_Phidget_Present = false;
        scope.reset();
    }

    // Creates the race window and runs its start-up.
    Form_Kestrune& load() {
        window = new Form_Kestrune;
        window->Form_Load();
        return *window;
    }

    std::string ini() const { return scope->ini_path(); }
    std::string app_data() const { return scope->data_folder(); }
    FakeClock& clock() { return scope->clock; }
    RecordingPrompter& prompter() { return scope->prompter; }
    std::vector<std::string> message_texts() const {
        std::vector<std::string> texts;
        for (const auto& c : scope->prompter.calls)
            if (c.kind == RecordingPrompter::Call::Message) texts.push_back(c.text);
        return texts;
    }

    std::unique_ptr<test::Program_Scope> scope;
    Form_Kestrune* window = nullptr;
};

// The race window in dog-race mode, as the program runs it; the open dialog a test replaces
// (Form_Kestrune::Open_Dialog) is put back at the end.
class DogRaceWindowTest : public RaceWindowTest {
protected:
    void SetUp() override {
        RaceWindowTest::SetUp();
        old_dog_race_ = g_Dog_Race_Mode;
        g_Dog_Race_Mode = true;
    }
    void TearDown() override {
        Form_Kestrune::Open_Dialog() = saved_dialog_;
        RaceWindowTest::TearDown();
        g_Dog_Race_Mode = old_dog_race_;
    }

private:
    bool old_dog_race_ = false;
    std::function<std::string(const std::string&)> saved_dialog_ = Form_Kestrune::Open_Dialog();
};

// Receives the trace lines sent while it lives, on a thread of its own (a datagram socket
// holds only a few lines); lines() gives each without its fixed head (program, process,
// thread and time).
class TraceTap {
public:
    TraceTap() {
        const char* o = std::getenv("KESTRUNE_TRACE_SOCKET");
        old_ = o ? o : "";
        const std::string path = dir_.file("trace.sock");
        setenv("KESTRUNE_TRACE_SOCKET", path.c_str(), 1);
        listener_ = std::make_unique<TraceListener>(path);
        detail::reset_tracer_for_test();
        reader_ = std::thread([this] {
            std::string line;
            while (!stop_) {
                if (!listener_->receive(line, 20)) continue;
                size_t pos = 0;  // the arguments follow the fourth ": "
                for (int i = 0; i < 4 && pos != std::string::npos; ++i) {
                    pos = line.find(": ", pos);
                    if (pos != std::string::npos) pos += 2;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(pos == std::string::npos ? line : line.substr(pos));
            }
        });
    }
    ~TraceTap() {
        stop_ = true;
        reader_.join();
        listener_.reset();
        setenv("KESTRUNE_TRACE_SOCKET", old_.c_str(), 1);
        detail::reset_tracer_for_test();
    }
    // The lines so far (waits briefly for those still on their way).
    std::vector<std::string> lines() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Position of the first line that starts with text, -1 when none.
    static int index_of(const std::vector<std::string>& l, const std::string& text) {
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind(text, 0) == 0) return int(i);
        return -1;
    }

private:
    TempDir dir_;
    std::string old_;
    std::unique_ptr<TraceListener> listener_;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace kestrune::ktest
