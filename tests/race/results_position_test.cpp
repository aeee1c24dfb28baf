// The results window's place on the screen is kept at shut-down, shown or hidden.
#include "core/settings.h"
#include "tests/race/race_fixture.h"

namespace kestrune::ktest {
namespace {

class ResultsPositionTest : public RaceWindowTest {
protected:
    // The place stored at shut-down for a results window moved to (x, y).
    std::string stored_after_shut_down(int x, int y, bool shown) {
        Form_Kestrune& w = load();
        QWidget* results = w.Results_Window();
        if (shown) results->show();
        results->move(x, y);
        w.close();
        return Read_INI("windowpos", "Form_Kest_Results", ini(), "");
    }
};

// Left and top in twips (15 per pixel), then two zeros.
TEST_F(ResultsPositionTest, AShownResultsWindow) { EXPECT_EQ(stored_after_shut_down(120, 90, true), "1800,1350,0,0"); }
TEST_F(ResultsPositionTest, AHiddenResultsWindow) { EXPECT_EQ(stored_after_shut_down(300, 40, false), "4500,600,0,0"); }

}  // namespace
}  // namespace kestrune::ktest
