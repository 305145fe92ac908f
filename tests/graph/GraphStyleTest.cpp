/*
 * Tests how graph item styles, the chart font and the background colour are read from and written
 * to the profile. A CGraphItem loads and saves a section named after its item, with keys Size,
 * Style, R, G, B and Hidden. ChartFontSettings uses the ChartFont section and the background uses
 * BG Color. The tests check the defaults for unwritten keys and how weight and italic map to style
 * text and flags. They also check that odd stored values still give usable styles, and that a font
 * is saved whole only once it has a height.
 */
#include "graph/core/ChartStyle.h"
#include "graph/core/GraphItem.h"
#include "graph/core/PointStyles.h"

#include "framework/Profile.h"

#include <gtest/gtest.h>

namespace {

// A fresh profile draws the four series so that they can be told apart; a style the user
// stored (even black stars) stays.
TEST(GraphStyle, EmptyProfileGivesDistinctSeriesCourierAndWhite) {
    GraphItems items = MakeGraphItems();
    const struct {
        const char* name;
        const char* style;
        ChartColor color;
    } expected[] = {{"Direction", "Circle", Rgb(0, 0, 200)},
                    {"Velocity", "Star", Rgb(200, 0, 0)},
                    {"Markers", "Diamond", Rgb(0, 140, 0)},
                    {"Particle Count", "Plus", Rgb(110, 110, 110)}};
    // Series numbers run from 1, and only Velocity, at index 1, sits on the secondary axis.
    for (int i = 0; i < 4; ++i) {
        items[i].Load();
        EXPECT_EQ(items[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(items[i].series, i + 1);
        EXPECT_EQ(items[i].secondaryAxis, i == 1);
        EXPECT_EQ(PointStyles::Names()[items[i].style], QString::fromLatin1(expected[i].style));
        EXPECT_EQ(items[i].size, 4.0);
        EXPECT_EQ(items[i].color, expected[i].color);
        EXPECT_FALSE(items[i].hidden);
    }
    // Colour 0 and style 3 are real stored values; loading them back must not replace them with
    // the defaults.
    items[0].color = 0;
    items[0].style = 3;
    items[0].Save();
    // A new item with the same name reads the section just saved.
    CGraphItem stored(1, QStringLiteral("Direction"), false);
    stored.Load();
    EXPECT_EQ(stored.color, 0u);
    EXPECT_EQ(stored.style, 3);
    const ChartFontSettings font = ChartFontSettings::Load();
    EXPECT_EQ(font.faceName, QStringLiteral("Courier New"));
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.StyleText(), QStringLiteral("REGULAR"));
    EXPECT_EQ(LoadBackgroundColor(), Rgb(255, 255, 255));
    EXPECT_EQ(PointStyles::Names().size(), PointStyles::kCount);
    EXPECT_EQ(PointStyles::Names().last(), QStringLiteral("3D Ball"));
}

TEST(GraphStyle, OnlyWeight700IsBold) {
    const struct {
        int weight, italic;
        const char* text;
        int flags;
    } cases[] = {
        {0, 0, "REGULAR", 0},         {400, 0, "REGULAR", 0}, {600, 0, "REGULAR", 0},
        {700, 0, "BOLD ", 1},         {800, 0, "REGULAR", 0}, {400, 1, "ITALIC", 2},
        {700, 255, "BOLD ITALIC", 3},
    };
    for (const auto& c : cases) {
        Profile::WriteInt(QStringLiteral("ChartFont"), QStringLiteral("Weight"), c.weight);
        Profile::WriteInt(QStringLiteral("ChartFont"), QStringLiteral("Italic"), c.italic);
        const ChartFontSettings f = ChartFontSettings::Load();
        EXPECT_EQ(f.StyleText(), QString::fromLatin1(c.text)) << c.weight << "/" << c.italic;
        EXPECT_EQ(f.StyleFlags(), c.flags) << c.weight << "/" << c.italic;
        EXPECT_EQ(f.Spec().flags, c.flags);
    }
}

TEST(GraphStyle, HidingASeriesStoresTheWholeItemAtOnce) {
    GraphItems items = MakeGraphItems();
    CGraphItem& velocity = items[1];
    velocity.Load();
    velocity.color = Rgb(1, 2, 3);
    velocity.size = 7.9; // stored truncated
    velocity.style = 11;
    velocity.hidden = true;
    velocity.Save();
    const QString s = QStringLiteral("Velocity");
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Hidden"), -1), 1);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Size"), -1), 7);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Style"), -1), 11);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("R"), -1), 1);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("G"), -1), 2);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("B"), -1), 3);
    // Saving Velocity writes only its own section; Direction's Hidden key stays absent.
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Direction"), QStringLiteral("Hidden"), -1), -1);

    CGraphItem again(2, s, true);
    again.Load();
    EXPECT_TRUE(again.hidden);
    EXPECT_EQ(again.color, Rgb(1, 2, 3));
    EXPECT_EQ(again.size, 7.0);
    // Showing the series again writes Hidden as 0 rather than removing the key.
    again.hidden = false;
    again.Save();
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Hidden"), -1), 0);
}

TEST(GraphStyle, StrangeProfileValuesGiveUsableStyles) {
    const QString s = QStringLiteral("Markers");
    // Style 15, a negative size, an R above 255, a negative G and a non-numeric B all load as
    // usable values.
    Profile::WriteInt(s, QStringLiteral("Style"), 15);
    Profile::WriteInt(s, QStringLiteral("Size"), -3);
    Profile::WriteInt(s, QStringLiteral("R"), 999);
    Profile::WriteInt(s, QStringLiteral("G"), -5);
    Profile::WriteString(s, QStringLiteral("B"), QStringLiteral("blue"));
    Profile::WriteInt(QStringLiteral("ChartFont"), QStringLiteral("Size"), 0);
    Profile::WriteString(QStringLiteral("ChartFont"), QStringLiteral("FaceName"), QString(40, 'F'));
    Profile::WriteInt(QStringLiteral("BG Color"), QStringLiteral("G"), 4096);
    CGraphItem item(3, s, false);
    item.Load();
    EXPECT_EQ(item.style, PointStyles::kDefault);
    EXPECT_EQ(item.size, 4.0);
    // R 999 gives 255, while G -5 and the text B give 0. Style and size fall back to their
    // defaults.
    EXPECT_EQ(item.color, Rgb(255, 0, 0));
    const ChartFontSettings f = ChartFontSettings::Load();
    EXPECT_EQ(f.size, 8);
    // A font size of 0 falls back to 8, and the 40-character face name is cut to 31 characters.
    EXPECT_EQ(f.faceName.size(), 31);
    // A background G of 4096 makes the whole background fall back to white, unlike the item
    // colour, which keeps its other channels.
    EXPECT_EQ(LoadBackgroundColor(), Rgb(255, 255, 255));
}

TEST(GraphStyle, FontIsSavedWholeOnlyWithAHeight) {
    ChartFontSettings f;
    f.faceName = QStringLiteral("DejaVu Sans");
    f.size = 12;
    f.weight = 700;
    // Without a height, Save writes Size 12 but neither Weight nor FaceName.
    f.Save();
    const QString s = QStringLiteral("ChartFont");
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Size"), -1), 12);
    EXPECT_EQ(Profile::GetInt(s, QStringLiteral("Weight"), -1), -1);
    EXPECT_EQ(Profile::GetString(s, QStringLiteral("FaceName"), QStringLiteral("-")),
              QStringLiteral("-"));
    f.height = -16;
    // Once the height is set, Save writes the whole font, and Load returns its face, height and
    // bold flag.
    f.Save();
    const ChartFontSettings back = ChartFontSettings::Load();
    EXPECT_EQ(back.faceName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(back.height, -16);
    EXPECT_EQ(back.StyleFlags(), ChartFontSpec::kBold);
    SaveBackgroundColor(Rgb(12, 34, 56));
    EXPECT_EQ(LoadBackgroundColor(), Rgb(12, 34, 56));
}

} // namespace
