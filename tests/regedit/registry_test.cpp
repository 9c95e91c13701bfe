#include "regedit/registry.h"

#include <gtest/gtest.h>

using namespace regedit;

namespace {

TEST(RegeditNames, NamesCompareAsWineOrdersThem) {
    struct Case {
        std::u16string a, b;
        int order;
    };
    const Case cases[] = {
        {u"Lumvex_A", u"LumvexB", -1},  // '_' sorts before letters of either case
        {u"lumvex a", u"Lumvex-", -1},
        {u"Lumvex", u"Lumvex-", -1},    // a prefix first
        {u"SOFTWARE", u"software", 0},
        {u"\u00c9t\u00e9", u"\u00e9T\u00c9", 0},
        {u"\u0416", u"\u0436", 0},
        {u"\u0401", u"\u0451", 0},
        {u"\u0178", u"\u00ff", 0},
        {u"\u03a3", u"\u03c3", 0},
        {u"a", u"\u00e0", -1},
        // Beyond Latin-1, Greek and Cyrillic: the rows of the folding table
        // that pair neighbours (every other code unit) and those with shifts.
        {u"\u0100", u"\u0101", 0},    // A with macron
        {u"\u012e", u"\u012f", 0},    // last pair of the row
        {u"\u0101", u"\u0102", -1},   // a small letter is not the next capital
        {u"\u0130", u"i", 0},          // capital I with dot folds to i
        {u"\u0181", u"\u0253", 0},
        {u"\u0531", u"\u0561", 0},    // Armenian
        {u"\u10a0", u"\u2d00", 0},    // Georgian
        {u"\u1e9e", u"\u00df", 0},    // capital sharp s
        {u"\u1f08", u"\u1f00", 0},    // Greek with breathing marks
        {u"\u2160", u"\u2170", 0},    // Roman numerals
        {u"\u24b6", u"\u24d0", 0},    // circled letters
        {u"\u2c00", u"\u2c30", 0},    // Glagolitic
        {u"\ua640", u"\ua641", 0},    // Cyrillic Extended-B
        {u"\uff21", u"\uff41", 0},    // fullwidth A
        {u"\u01c5", u"\u01c6", 0},    // title-case Dz to small dz
        {u"\u00b5", u"\u03bc", -1},   // the micro sign is no capital: it stays apart from mu
        {u"\u2c2f", u"\u2c5f", 0},
        {u"\uff3b", u"\uff5b", -1},   // fullwidth brackets have no case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_names(c.a, c.b), c.order) << to_utf8(c.a) << " / " << to_utf8(c.b);
        EXPECT_EQ(compare_names(c.b, c.a), -c.order) << to_utf8(c.a) << " / " << to_utf8(c.b);
    }
    EXPECT_LT(compare_paths({u"A"}, {u"A", u"B"}), 0);
    EXPECT_LT(compare_paths({u"A", u"Z"}, {u"A B"}), 0);  // parent and children before a longer sibling
    EXPECT_TRUE(path_starts_with({u"Software", u"Valve"}, {u"SOFTWARE"}));
    EXPECT_FALSE(path_starts_with({u"Software"}, {u"Software", u"Valve"}));
}

TEST(RegeditNames, CodePage437MapsEveryByteBothWays) {
    for (int byte = 0; byte < 256; ++byte) {
        char16_t c = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_EQ(cp437_from_unicode(c), byte) << byte;
    }
    EXPECT_EQ(cp437_to_unicode(0x82), u'\u00e9');
    EXPECT_EQ(cp437_to_unicode(0xB0), u'\u2591');
    EXPECT_EQ(cp437_from_unicode(u'\u20ac'), -1);
}

TEST(RegeditNames, StringValuesNeedTheirTerminator) {
    std::u16string text;
    EXPECT_TRUE(string_from_data(string_data(u"ab"), text));
    EXPECT_EQ(text, u"ab");
    for (std::string data : {std::string("a\0b\0", 4), std::string("a\0\0", 3), std::string()}) {
        EXPECT_FALSE(string_from_data(data, text)) << data.size();
    }
}

}  // namespace
