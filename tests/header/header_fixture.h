#pragma once
// A header document built with the program-wide values under the test's control.
#include <gtest/gtest.h>
#include <string>

#include "core/errors.h"
#include "core/globals.h"
#include "header/xml_header.h"
#include "tests/support/byte_checks.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

class HeaderTest : public ::testing::Test {
protected:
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

    // Dog-race mode as start-up sets it; traps unarmed so a property's error reaches the test.
    test::Program_Scope env{{.traps_armed = false}};
    Cls_XML_header h;
};

}  // namespace kestrune::ktest
