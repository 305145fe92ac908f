#include "tracking/TrackingParameters.h"

#include "framework/Profile.h"

#include "TrackingTestSupport.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

TEST(TrackingParameters, EmptyProfileGivesTheDefaults) {
    TrackingParameters p;
    p.FrameDelay = 1;
    p.Width = 5;
    p.Load();
    const TrackingParameters expected{500, 2000, 1, 500, 2, 0, 5, 65280, 255, 2100.0, 1600.0};
    EXPECT_EQ(p, expected);
}

TEST(TrackingParameters, SaveWritesElevenKeysAndLoadReadsThemBack) {
    QLocale::setDefault(QLocale(QLocale::German)); // decimal comma must not leak into the file
    // MaxVelocity beyond the signed range keeps its bits.
    TrackingParameters p{40000, 1500,       0,          4000000000u, 3,       3600,
                         32768, 0x00123456, 0x00FFFFFF, 2100,        1234.567};
    p.Save();
    QLocale::setDefault(QLocale::c());

    QFile file(Profile::Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Width=2100.00")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Height=1234.57")) << qPrintable(text);
    EXPECT_EQ(text.count('='), 11) << qPrintable(text);
    EXPECT_EQ(Profile::GetInt("Metrics", "MinSize", 0), 32768);

    TrackingParameters q;
    q.Load();
    p.Height = 1234.57; // as stored, with two decimals
    EXPECT_EQ(q, p);
}

TEST(TrackingParameters, MicronTextsReadAsTheirLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"2100", 2100}, {" 1600.50", 1600.5}, {"2100.00", 2100}, {"abc", 0},
                          {"", 0},        {"12abc", 12},        {"+7.25", 7.25},   {"-3", -3},
                          {"1,5", 1},     {"1e3", 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(TrackingParameters::ParseMicrons(c.text), c.value) << c.text;
    EXPECT_EQ(TrackingParameters::FormatMicrons(2100), "2100.00");
    EXPECT_EQ(TrackingParameters::FormatMicrons(5), " 5.00");
}

TEST(TrackingParameters, StrangeProfileValues) {
    Profile::WriteString("Borescope", "Width", "wide");
    Profile::WriteString("Borescope", "Height", "");
    Profile::WriteString("Metrics", "Threshold", "lots");
    Profile::WriteString("Metrics", "MinSize", "-1");
    TrackingParameters p;
    p.Load();
    EXPECT_EQ(p.Width, 0.0);
    EXPECT_EQ(p.Height, 0.0);
    EXPECT_EQ(p.Threshold, 2000);      // not a number: the default
    EXPECT_EQ(p.MinSize, 4294967295u); // unsigned, as stored
}
