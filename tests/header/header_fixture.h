#pragma once
// A header document built with the program-wide values under the test's control.
#include <gtest/gtest.h>
#include <string>

#include "core/errors.h"
#include "core/globals.h"
#include "header/xml_header.h"
#include "tests/support/fixtures.h"

namespace kestrune::ktest {

class HeaderTest : public ::testing::Test {
protected:
    HeaderTest() {
        saved_dog_race_ = g_Dog_Race_Mode;
        saved_compiled_ = G_compiled;
        g_Dog_Race_Mode = true;
        G_compiled = false;
    }
    ~HeaderTest() override {
        g_Dog_Race_Mode = saved_dog_race_;
        G_compiled = saved_compiled_;
    }

    // A fresh default document, with or without the frame-format section.
    void build(bool with_rgb = true) {
        h.rgb(with_rgb);
        h.Create_Header();
    }

    // Removes the first element the path selects; fails the test when there is none.
    void remove(const std::string& path) {
        pugi::xml_node n = h.DOM().select_node(path.c_str()).node();
        ASSERT_TRUE(n) << path;
        n.parent().remove_child(n);
    }

    // Text of the first element the path selects ("<missing>" when none).
    std::string text_at(const std::string& path) {
        pugi::xml_node n = h.DOM().select_node(path.c_str()).node();
        return n ? std::string(n.child_value()) : std::string("<missing>");
    }
    void set_text_at(const std::string& path, const std::string& text) {
        pugi::xml_node n = h.DOM().select_node(path.c_str()).node();
        ASSERT_TRUE(n) << path;
        n.text().set(text.c_str());
    }

    FakeEnvironment env;
    Cls_XML_header h;

private:
    bool saved_dog_race_ = false;
    bool saved_compiled_ = false;
};

// The run-time error number a call raises, or 0 when it returns normally.
template <class F>
int32_t error_of(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kestrune::ktest
