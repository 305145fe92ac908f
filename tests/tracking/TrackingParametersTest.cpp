#include "tracking/TrackingParameters.h"

#include "framework/Profile.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

TEST(TrackingParameters, EmptyProfileGivesTheDefaults) {
    TrackingParameters p;
    p.FrameDelay = 1;
    p.Width = 5;
    p.Load();
    EXPECT_EQ(p.FrameDelay, 500);
    EXPECT_EQ(p.Threshold, 2000);
    EXPECT_EQ(p.DrawLines, 1);
    EXPECT_EQ(p.MaxVelocity, 500u);
    EXPECT_EQ(p.MinMatches, 2u);
    EXPECT_EQ(p.LogDelay, 0u);
    EXPECT_EQ(p.MinSize, 5u);
    EXPECT_EQ(p.AlphaColor, 65280u);
    EXPECT_EQ(p.BetaColor, 255u);
    EXPECT_EQ(p.Width, 2100.0);
    EXPECT_EQ(p.Height, 1600.0);
    EXPECT_EQ(TrackingParameters::ReadMinSize(), 5u);
}

TEST(TrackingParameters, SaveWritesElevenKeysInOrderAndLoadReadsThemBack) {
    QLocale::setDefault(QLocale(QLocale::German)); // decimal comma must not leak into the file
    TrackingParameters p;
    p.FrameDelay = 40000;
    p.Threshold = 1500;
    p.DrawLines = 0;
    p.MaxVelocity = 4000000000u; // beyond the signed range: keeps its bits
    p.MinMatches = 3;
    p.LogDelay = 3600;
    p.MinSize = 32768;
    p.AlphaColor = 0x00123456;
    p.BetaColor = 0x00FFFFFF;
    p.Width = 2100;
    p.Height = 1234.567;
    p.Save();
    QLocale::setDefault(QLocale::c());

    QFile file(Profile::Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Width=2100.00")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Height=1234.57")) << qPrintable(text);
    EXPECT_EQ(Profile::GetInt("Metrics", "MinSize", 0), 32768);

    TrackingParameters q;
    q.Load();
    EXPECT_EQ(q.FrameDelay, 40000);
    EXPECT_EQ(q.Threshold, 1500);
    EXPECT_EQ(q.DrawLines, 0);
    EXPECT_EQ(q.MaxVelocity, 4000000000u);
    EXPECT_EQ(q.MinMatches, 3u);
    EXPECT_EQ(q.LogDelay, 3600u);
    EXPECT_EQ(q.MinSize, 32768u);
    EXPECT_EQ(q.AlphaColor, 0x00123456u);
    EXPECT_EQ(q.BetaColor, 0x00FFFFFFu);
    EXPECT_EQ(q.Width, 2100.0);
    EXPECT_DOUBLE_EQ(q.Height, 1234.57);
    EXPECT_EQ(TrackingParameters::ReadMinSize(), 32768u);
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
