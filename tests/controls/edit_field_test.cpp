// Edit fields on windows opened as the program opens them: what a field shows
// and stores, the labelled layout, refusals, the table's capacity and packing,
// and fields that must stay inside their window.
#include "controls/edit_field.h"

#include <string>

#include "controls_fixture.h"

namespace {

// The alert window's frame colour serves twice here: erased cells are filled with it, and a field
// opened with 0 on 0 takes it over.
constexpr uint8_t ALERT_FRAME = colour(7, 4), DIALOG_TEXT = colour(0, 7);

// Window-relative cell of the alert window on the screen.
int alert_row(int r) { return ALERT_ROW1 + r - 1; }
// Window column 4 is screen column 21 + 4 - 1 = 24.
int alert_col(int c) { return ALERT_COL1 + c - 1; }

// Gives the record's full length, end mark and padding included, where edit_field_text gives just
// the text. Positions count from 1.
std::string stored_text(int16_t position) {
    return std::string(edit_field_table[position].text, EDIT_TEXT_LENGTH);
}

// What the record must hold for a text: the text, the end mark, blanks to 255.
std::string stored_form(const std::string& text) {
    // "0.9" becomes 3 characters, the mark and 251 blanks. With a text of 255 characters or more,
    // the resize would cut the mark off.
    std::string form = text + TEXT_END_MARK;
    form.resize(EDIT_TEXT_LENGTH, ' ');
    return form;
}

// A field's record as a test expects it after the table was packed.
struct FieldValues {
    int16_t handle, window;
    const char* text;
    int16_t fore, back, row, col, width, max_length;
};

// Compares every member, the text with its mark and padding as well, so that a record moved only
// in part by the packing doesn't pass.
void expect_field_at(int16_t position, const FieldValues& v) {
    const EditFieldRecord& field = edit_field_table[position];
    EXPECT_EQ(field.handle, v.handle);
    EXPECT_EQ(field.window, v.window);
    EXPECT_EQ(stored_text(position), stored_form(v.text));
    EXPECT_EQ(field.fore, v.fore);
    EXPECT_EQ(field.back, v.back);
    EXPECT_EQ(field.row, v.row);
    EXPECT_EQ(field.col, v.col);
    EXPECT_EQ(field.width, v.width);
    EXPECT_EQ(field.max_length, v.max_length);
}

// One field as opened, and what must be seen, read and stored. The test takes the width on the
// screen from the length of the shown text, so that text has to be written out with its blanks.
struct Opening {
    const char* name;
    const char* text;
    int16_t fore, back, width, max_length;
    const char* shown;
    const char* read;  // edit_field_text afterwards, also the stored text
    uint8_t attribute;
};

// Neither the width nor max_length shortens the text on opening: ten characters in a field of
// width 4 with max_length 5 show as "1234" and are stored whole. Trailing blanks are dropped
// before storing, so a text of blanks reads back as empty.
TEST_F(ControlsTest, FieldShowsAndStoresItsText) {
    const Opening cases[] = {
        {"short text padded", "0.9", 15, 1, 6, 5, "0.9   ", "0.9", colour(15, 1)},
        {"trailing blanks dropped", "2.5  ", 15, 1, 6, 5, "2.5   ", "2.5", colour(15, 1)},
        {"leading blanks kept", "  7", 15, 1, 6, 5, "  7   ", "  7", colour(15, 1)},
        {"longer than width and max_length", "1234567890", 14, 0, 4, 5, "1234", "1234567890", colour(14, 0)},
        {"exactly the width", "12345", 14, 0, 5, 5, "12345", "12345", colour(14, 0)},
        {"empty", "", 15, 1, 6, 5, "      ", "", colour(15, 1)},
        {"only blanks", "   ", 15, 1, 3, 5, "   ", "", colour(15, 1)},
        {"0 on 0 takes the window's colours", "1.0", 0, 0, 6, 5, "1.0   ", "1.0", ALERT_FRAME},
        {"black on blue stays", "1.0", 0, 1, 6, 5, "1.0   ", "1.0", colour(0, 1)},
    };
    open_alert_window();
    for (const Opening& c : cases) {
        const std::string shown(c.shown);
        const int width = static_cast<int>(shown.size());
        // Planted one cell behind the field. It must outlast both the drawing and the erasing,
        // which shows that each covers the width and no more.
        put_marker(alert_row(3), alert_col(4) + width);
        edit_field_open(1, c.text, 3, 4, c.fore, c.back, c.width, c.max_length);
        ASSERT_EQ(edit_field_count, 1) << c.name;
        EXPECT_EQ(screen_chars(alert_row(3), alert_col(4), width), shown) << c.name;
        EXPECT_EQ(screen_attributes(alert_row(3), alert_col(4), width), std::string(width, char(c.attribute))) << c.name;
        EXPECT_TRUE(has_marker(alert_row(3), alert_col(4) + width)) << c.name;
        EXPECT_EQ(edit_field_text(1), c.read) << c.name;
        EXPECT_EQ(stored_text(1), stored_form(c.read)) << c.name;
        const EditFieldRecord& field = edit_field_table[1];
        // The record holds the colours that were actually used. A field opened with 0 on 0 has 7
        // on 4 stored, while 0 on 1 is kept, so black text alone doesn't call for the window's
        // colours.
        EXPECT_EQ(colour(field.fore, field.back), c.attribute) << c.name;
        EXPECT_EQ(field.width, c.width);
        EXPECT_EQ(field.max_length, c.max_length);
        EXPECT_EQ(field.window, 2);

        edit_field_close(1);
        EXPECT_EQ(edit_field_count, 0);
        EXPECT_EQ(screen_chars(alert_row(3), alert_col(4), width), std::string(width, ' ')) << c.name;
        // The erased cells take the window's colour and not the field's own, or a coloured bar
        // would be left behind.
        EXPECT_EQ(screen_attributes(alert_row(3), alert_col(4), width), std::string(width, char(ALERT_FRAME))) << c.name;
        EXPECT_TRUE(has_marker(alert_row(3), alert_col(4) + width)) << c.name;
    }
}

// A text length, and whether the stored text still has room for the end mark.
struct LongText {
    size_t length;
    bool marked;
};

// At 254 characters the mark takes the last place. At 255 the text fills the record, so reading
// has to stop at the record's end when it finds no mark. At 300 the text is cut to 255 and reads
// the same way.
TEST_F(ControlsTest, TextOf255OrMoreHasNoEndMarkAndReadsWhole) {
    const LongText cases[] = {{254, true}, {255, false}, {300, false}};
    open_dialog_window();
    for (const LongText& c : cases) {
        std::string text;
        // Repeats the alphabet, so a text shifted by a few characters would not compare equal as a
        // row of one letter would.
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        edit_field_open(1, text, 2, 2, 15, 1, 10, 5);
        const std::string kept = text.substr(0, EDIT_TEXT_LENGTH);
        EXPECT_EQ(edit_field_text(1), kept) << c.length;
        EXPECT_EQ(stored_text(1).find(TEXT_END_MARK) != std::string::npos, c.marked) << c.length;
        EXPECT_EQ(stored_text(1).substr(0, kept.size()), kept) << c.length;
    }
}

// A label, and how it must look once it is fitted into its columns.
struct Labelled {
    const char* label;
    const char* cell;  // the 23 label columns
};

// The label and ": " are set against the right end of 23 columns: "Brightness: " has 12 characters
// and gets 11 blanks in front. A label of 24 characters keeps its first 23, which leaves no room
// for the colon.
TEST_F(ControlsTest, LabelledFieldPutsARightAlignedLabelBeforeTheField) {
    const Labelled cases[] = {
        {"Brightness", "           Brightness: "},
        {"Gamma", "                Gamma: "},
        {"Brightness of the screen", "Brightness of the scree"},
        {"", "                     : "},
    };
    open_dialog_window();
    for (const Labelled& c : cases) {
        // Window row 8, columns 18..40 for the label, the field from column 41.
        edit_field_open_labelled(1, c.label, "1.0", 8, 18, 15, 1, 6, 5);
        // The dialog's interior starts at screen row 2, column 2, so window row 8, column 18 is
        // screen row 9, column 19.
        EXPECT_EQ(screen_chars(9, 19, LABEL_WIDTH), c.cell) << c.label;
        EXPECT_EQ(screen_attributes(9, 19, LABEL_WIDTH), std::string(LABEL_WIDTH, char(DIALOG_TEXT))) << c.label;
        EXPECT_EQ(screen_chars(9, 42, 6), "1.0   ") << c.label;
        EXPECT_EQ(screen_attributes(9, 42, 6), std::string(6, char(colour(15, 1)))) << c.label;
        ASSERT_EQ(edit_field_count, 1);
        // The record keeps the place of the field and not of the label: 18 + 23 = 41.
        EXPECT_EQ(edit_field_table[1].row, 8);
        EXPECT_EQ(edit_field_table[1].col, 41);
    }
}

// A field is refused aloud on a sizable window, where a button would be refused without a word.
// The message starts at the cursor and leaves it at the beginning of the next row.
TEST_F(ControlsTest, SizableWindowRefusesAFieldAndSaysSo) {
    open_alert_window(2, 1);
    text_locate(20, 3);
    edit_field_open(1, "1.0", 2, 2, 15, 1, 6, 5);
    EXPECT_EQ(edit_field_count, 0);
    EXPECT_EQ(edit_field_find(1), 0);
    const std::string message = "EditField cannot be opened on a window that can be re-sized!";
    EXPECT_EQ(screen_chars(20, 3, static_cast<int>(message.size())), message);
    EXPECT_EQ(text_row(), 21);
    EXPECT_EQ(text_col(), 1);
}

// First without a window, where opening and closing must change neither table nor screen, then
// with a window but a handle that isn't in use.
TEST_F(ControlsTest, FieldsNeedAWindowAndAKnownHandle) {
    const std::string before = whole_screen();
    edit_field_open(1, "1.0", 2, 2, 15, 1, 6, 5);
    edit_field_open_labelled(2, "Gamma", "1.0", 2, 2, 15, 1, 6, 5);
    edit_field_close(0);
    EXPECT_EQ(edit_field_count, 0);
    EXPECT_EQ(first_change(before, whole_screen()), "");

    open_dialog_window();
    edit_field_open(1, "1.0", 2, 2, 15, 1, 6, 5);
    const std::string drawn = whole_screen();
    edit_field_close(3);
    EXPECT_EQ(edit_field_count, 1);
    // An unknown handle reads as an empty text, just as an empty field does. It takes
    // edit_field_find, which gives 0 here, to tell the two apart.
    EXPECT_EQ(edit_field_text(3), "");
    EXPECT_EQ(edit_field_find(3), 0);
    EXPECT_EQ(first_change(drawn, whole_screen()), "");
}

// The old field is closed before the new one is added, so handle 3 moves to position 1 and the new
// record follows it. The old place, six cells at row 2, must be blank in the window's colour.
TEST_F(ControlsTest, ReopeningAFieldMovesItToTheEnd) {
    open_alert_window();
    edit_field_open(2, "old", 2, 5, 15, 1, 6, 5);
    edit_field_open(3, "other", 4, 5, 15, 1, 6, 5);
    edit_field_open(2, "new", 6, 10, 14, 2, 4, 3);
    ASSERT_EQ(edit_field_count, 2);
    EXPECT_EQ(edit_field_table[1].handle, 3);
    EXPECT_EQ(edit_field_table[2].handle, 2);
    EXPECT_EQ(edit_field_find(2), 2);
    EXPECT_EQ(edit_field_text(2), "new");
    EXPECT_EQ(screen_chars(alert_row(2), alert_col(5), 6), std::string(6, ' '));
    EXPECT_EQ(screen_attributes(alert_row(2), alert_col(5), 6), std::string(6, char(ALERT_FRAME)));
    EXPECT_EQ(screen_chars(alert_row(6), alert_col(10), 4), "new ");
}

// The two fields differ in every value except their window, so anything left over from the closed
// one would be seen in entry 1.
TEST_F(ControlsTest, ClosingTheFirstFieldMovesTheSecondDownWhole) {
    open_alert_window();
    edit_field_open(1, "1.0", 2, 5, 15, 1, 6, 5);
    edit_field_open(2, "2.2", 4, 7, 14, 3, 8, 9);
    edit_field_close(1);
    ASSERT_EQ(edit_field_count, 1);
    expect_field_at(1, {2, 2, "2.2", 14, 3, 4, 7, 8, 9});
    // A free entry in this table has handle 0, not the -1 of the button table.
    EXPECT_EQ(edit_field_table[2].handle, 0) << "the freed entry is free";
}

// Handle 1 exists in both windows. Closing with 0 while window 1 is current must take that
// window's two fields and leave the alert window's field 1, which moves from entry 3 to entry 1.
TEST_F(ControlsTest, CloseAllTakesOnlyTheCurrentWindowsFields) {
    open_dialog_window();
    edit_field_open_labelled(1, "Brightness", "1.0", 8, 18, 15, 1, 6, 5);
    edit_field_open_labelled(2, "Gamma", "2.5", 10, 18, 15, 1, 6, 5);
    open_alert_window();
    edit_field_open(1, "kept", 3, 3, 14, 2, 6, 5);

    window_set_current(1);
    edit_field_close(0);
    ASSERT_EQ(edit_field_count, 1);
    expect_field_at(1, {1, 2, "kept", 14, 2, 3, 3, 6, 5});
    EXPECT_EQ(edit_field_text(1), "");  // window 1 has no field 1 any more
    EXPECT_EQ(screen_chars(9, 42, 6), std::string(6, ' '));
}

// The handle doubles as the row, so each field has a row to itself. Row 15 is still blank when the
// extra field is tried, and drawing it by mistake would show.
TEST_F(ControlsTest, EleventhFieldIsNotOpenedNorDrawn) {
    open_dialog_window();
    for (int16_t handle = 1; handle <= MAX_EDIT_FIELDS; ++handle) edit_field_open(handle, "x", handle, 2, 15, 1, 6, 5);
    ASSERT_EQ(edit_field_count, MAX_EDIT_FIELDS);
    const std::string before = whole_screen();
    edit_field_open(11, "full", 15, 2, 15, 1, 6, 5);
    EXPECT_EQ(edit_field_count, MAX_EDIT_FIELDS);
    EXPECT_EQ(edit_field_find(11), 0);
    EXPECT_EQ(first_change(before, whole_screen()), "");
}

// A field's place and width, at least partly outside the 7 x 41 cells of the alert window.
struct OutOfWindow {
    const char* name;
    int16_t row, col, width;
};

// Rows 0 and 8 fall on the frame, and the width of 32000 would run far past the screen if the end
// weren't clipped. Closing is checked too, since erasing covers the same width.
TEST_F(ControlsTest, FieldNeverPaintsOutsideItsWindow) {
    const OutOfWindow cases[] = {
        {"past the right edge", 3, 30, 30},
        {"before the left edge", 3, -5, 10},
        {"row above", 0, 5, 6},
        {"row below", 8, 5, 6},
        {"wider than the screen", 7, 1, 32000},
    };
    open_dialog_window();
    open_alert_window();
    const std::string before = screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2);
    for (const OutOfWindow& c : cases) {
        edit_field_open(1, "12345", c.row, c.col, 15, 1, c.width, 5);
        EXPECT_EQ(first_change(before, screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2)), "") << c.name;
        edit_field_close(1);
        EXPECT_EQ(first_change(before, screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2)), "") << c.name;
    }
    // Columns -2 to 0 swallow "123", which leaves "45" and five blanks of the ten cells. At column
    // 38 four columns remain before the right edge, enough for "1234". Both times the text keeps
    // its place and isn't shifted into view.
    edit_field_open(1, "12345", 3, -2, 15, 1, 10, 5);
    EXPECT_EQ(screen_chars(alert_row(3), alert_col(1), 7), "45     ");
    edit_field_open(1, "12345", 3, 38, 15, 1, 10, 5);
    EXPECT_EQ(screen_chars(alert_row(3), alert_col(38), 4), "1234");
}

}  // namespace
