// The display part every back end shares: what a present sends for a display
// of each size, with the front buffer deciding between a whole frame and the
// changes, and the notice sent once, in the program's words.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program.h"
#include "platform/scripted.h"

namespace {

// Writes down each update as one word: "whole", "changes" or "notice: first line".
class RecordingSink : public DisplaySink {
public:
    void frame(const ScreenCells* shown, const ScreenCells&, const CursorState&) override {
        updates.push_back(shown ? "changes" : "whole");
    }
    void notice(const std::vector<std::string>& lines) override {
        updates.push_back("notice: " + (lines.empty() ? std::string() : lines[0]));
    }
    std::vector<std::string> updates;
};

std::vector<std::string> notice_of(int cols, int rows) {
    return {std::to_string(cols) + " x " + std::to_string(rows) + " is too small"};
}

TEST(Display, SendsTheNoticeOnceWhileTooSmallAndTheWholeScreenAfterIt) {
    ScriptedBackend machine;
    platform_set_program({"test", "", "", "", notice_of, ""});
    struct Step { int rows, cols; bool resized; std::string update; };
    const Step steps[] = {
        {25, 80, false, "whole"},               // nothing shown yet
        {25, 80, false, "changes"},
        {24, 80, true, "notice: 80 x 24 is too small"},
        {24, 80, false, ""},                    // the notice stays as it is
        {25, 79, true, "notice: 79 x 25 is too small"},
        {30, 100, true, "whole"},               // what was there before the notice is gone
        {30, 100, false, "changes"},
    };
    Display display;
    RecordingSink sink;
    for (const Step& step : steps) {
        if (step.resized) display.resize(step.rows, step.cols);
        sink.updates.clear();
        display.present(sink);
        const std::vector<std::string> expected = step.update.empty() ? std::vector<std::string>{}
                                                                      : std::vector<std::string>{step.update};
        EXPECT_EQ(sink.updates, expected) << step.rows << " x " << step.cols;
        EXPECT_EQ(display.too_small(), step.rows < 25 || step.cols < 80);
    }
    display.forget();
    sink.updates.clear();
    display.present(sink);
    EXPECT_EQ(sink.updates, std::vector<std::string>{"whole"}) << "after a suspension";
    platform_set_program({});
}

TEST(Display, WithoutTheProgramsWordingTheNoticeHasNoLines) {
    Display display;
    display.resize(10, 40);
    class LinesSink : public DisplaySink {
    public:
        void frame(const ScreenCells*, const ScreenCells&, const CursorState&) override { ADD_FAILURE(); }
        void notice(const std::vector<std::string>& lines) override { EXPECT_TRUE(lines.empty()); ++notices; }
        int notices = 0;
    } sink;
    display.present(sink);
    EXPECT_EQ(sink.notices, 1);
}

}  // namespace
