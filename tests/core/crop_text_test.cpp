#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/crop_text.h"
#include "core/errors.h"

namespace kestrune {
namespace {

TEST(CropTextTest, ReadsTheMenuCaptionsAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::optional<Crop_Size> crop;
    };
    const Case cases[] = {
        {"400*880", Crop_Size{400, 880}},   // the menu's three captions
        {"600*1080", Crop_Size{600, 1080}},
        {"576*720", Crop_Size{576, 720}},
        {" 400 * 880 ", Crop_Size{400, 880}},  // blanks round a number are no part of it
        {"32767*1", Crop_Size{32767, 1}},
        {"", std::nullopt},
        {"400", std::nullopt},       // no star
        {"400*", std::nullopt},      // no height
        {"*880", std::nullopt},      // no width
        {"400x880", std::nullopt},
        {"0*0", Crop_Size{0, 0}},    // read as it stands (the benchmark tries it)
        {"400*-880", std::nullopt},
        {"32768*880", std::nullopt},  // wider than a picture can be
        {"400.5*880", std::nullopt},  // pixels are whole
        {"400*880*2", std::nullopt},
        {"N/A", std::nullopt},       // what an unread setting gives
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crop_From_Text(c.text), c.crop) << '"' << c.text << '"';
        if (c.crop) {
            EXPECT_EQ(Crop_From_Text_Or_Raise(c.text), *c.crop) << c.text;
        } else {
            try {
                Crop_From_Text_Or_Raise(c.text);
                ADD_FAILURE() << "no error for \"" << c.text << '"';
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.number(), err::TypeMismatch) << c.text;
            }
        }
    }
}

}  // namespace
}  // namespace kestrune
