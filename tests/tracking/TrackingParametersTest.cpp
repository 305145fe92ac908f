/*
 * Checks how tracking parameters move between the settings profile, the tracking job and text.
 * Load fills each missing, unparsable or out-of-range profile value with its default and logs one
 * warning for each value it replaces. Save writes eleven keys, with the micron values in
 * two-decimal form that ignores the locale. ForJob and FillJob carry the job settings into a
 * CalcThreadData. ParseMicrons and FormatMicrons are the text conversions behind the two micron
 * keys.
 */
#include "tracking/TrackingParameters.h"

#include "framework/Logger.h"
#include "framework/Profile.h"

#include "TrackingTestSupport.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

TEST(TrackingParameters, EmptyProfileGivesTheDefaults) {
    TrackingParameters p;
    // FrameDelay and Width get non-default values first, so the comparison proves that Load
    // overwrites them rather than leaving a default-constructed record alone.
    p.FrameDelay = 1;
    p.Width = 5;
    p.Load();
    // The fields are in PrintTo's order: FrameDelay 500, Threshold 2000, DrawLines 1, MaxVelocity
    // 500, MinMatches 2, LogDelay 0, MinSize 5, the two colours, then Width 2100 and Height 1600
    // microns.
    const TrackingParameters expected{500, 2000, 1, 500, 2, 0, 5, 65280, 255, 2100.0, 1600.0};
    EXPECT_EQ(p, expected);
}

TEST(TrackingParameters, EveryJobSettingReachesTheJob) {
    // Values unlike the defaults and unlike each other, so a setting left behind or put in the
    // wrong field shows.
    const TrackingParameters p{40000, 1500,       0,          4000000000u, 3,     3600,
                               77,    0x00123456, 0x00654321, 1234.5,      987.25};
    // FillJob copies the ForJob settings into a job that TestPicturesJob has otherwise prepared,
    // and only the seven copied fields are checked.
    CalcThreadData job = TestPicturesJob();
    FillJob(job, p.ForJob());
    EXPECT_EQ(job.Threshold, 1500);
    EXPECT_EQ(job.DrawLines, 0);
    EXPECT_EQ(job.MinSize, 77u);
    EXPECT_EQ(job.AlphaColor, 0x00123456u);
    EXPECT_EQ(job.BetaColor, 0x00654321u);
    EXPECT_EQ(job.WidthMicrons, 1234.5);
    EXPECT_EQ(job.HeightMicrons, 987.25);
    // The defaults of both are one set.
    EXPECT_EQ(TrackingParameters().ForJob(), JobSettings());
}

TEST(TrackingParameters, SaveWritesElevenKeysAndLoadReadsThemBack) {
    // German formats decimals with a comma, so making it the default before Save shows the file
    // still gets a point; the C locale comes back right after Save so later reads and tests are
    // unaffected.
    QLocale::setDefault(QLocale(QLocale::German)); // decimal comma must not leak into the file
    // MaxVelocity beyond the signed range keeps its bits.
    TrackingParameters p{40000, 1500,       0,          4000000000u, 3,       3600,
                         32768, 0x00123456, 0x00FFFFFF, 2100,        1234.567};
    p.Save();
    QLocale::setDefault(QLocale::c());

    QFile file(Profile::Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // FormatMicrons rounds to two decimals: 1234.567 is stored as 1234.57, which is why p.Height
    // is adjusted before the final comparison.
    EXPECT_TRUE(text.contains("Width=2100.00")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Height=1234.57")) << qPrintable(text);
    // Eleven '=' characters means one line per field and no other entries in the file.
    EXPECT_EQ(text.count('='), 11) << qPrintable(text);
    EXPECT_EQ(Profile::GetInt("Metrics", "MinSize", 0), 32768);

    TrackingParameters q;
    q.Load();
    p.Height = 1234.57; // as stored, with two decimals
    // The comparison also covers MaxVelocity 4000000000, above the signed 32-bit maximum of
    // 2147483647, which must come back unchanged.
    EXPECT_EQ(q, p);
}

TEST(TrackingParameters, MicronTextsReadAsTheirLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // Each text yields its longest leading number. A leading space and a sign are accepted, '1,5'
    // stops at the comma and gives 1, and '1e3' gives 1000. Text with no leading number, including
    // empty text, gives 0.
    const Case cases[] = {{"2100", 2100}, {" 1600.50", 1600.5}, {"2100.00", 2100}, {"abc", 0},
                          {"", 0},        {"12abc", 12},        {"+7.25", 7.25},   {"-3", -3},
                          {"1,5", 1},     {"1e3", 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(TrackingParameters::ParseMicrons(c.text), c.value) << c.text;
    // The result is padded on the left for short values: 5 gives ' 5.00', while 2100 fills 2100.00
    // with no padding.
    EXPECT_EQ(TrackingParameters::FormatMicrons(2100), "2100.00");
    EXPECT_EQ(TrackingParameters::FormatMicrons(5), " 5.00");
}

TEST(TrackingParameters, StrangeProfileValues) {
    // Each write hits a different guard: a non-numeric Width, an empty Height, a non-numeric
    // Threshold and a MinSize of '-1'.
    Profile::WriteString("Borescope", "Width", "wide");
    Profile::WriteString("Borescope", "Height", "");
    Profile::WriteString("Metrics", "Threshold", "lots");
    Profile::WriteString("Metrics", "MinSize", "-1");
    TrackingParameters p;
    p.Load();
    // A field of view that is not a number would read as 0 and zero that velocity component.
    EXPECT_EQ(p.Width, 2100.0);
    EXPECT_EQ(p.Height, 1600.0);
    EXPECT_EQ(p.Threshold, 2000); // not a number: the default
    EXPECT_EQ(p.MinSize, 5u);     // 4294967295 lies outside what the dialog takes: the default
}

TEST(TrackingParameters, ProfileValuesOutsideTheDialogsRangesGiveWayToDefaults) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        bool replaced;
    };
    // Most keys pair a value just outside the dialog's range with one at or inside it. FrameDelay
    // 0 is replaced but 99999 kept, and LogDelay 3601 is replaced but 3600 kept. Width and Height
    // must be positive and finite numbers, so 0, 0.00, negative, nan, 1e6 and text are replaced,
    // while 0.01 and 9999 stay. Method and ParticleTone keep only the words they know.
    const Case cases[] = {
        {"Metrics", "FrameDelay", "0", true},      {"Metrics", "FrameDelay", "99999", false},
        {"Metrics", "Threshold", "100001", true},  {"Metrics", "Threshold", "0", false},
        {"Metrics", "MinSize", "0", true},         {"Metrics", "MinSize", "32768", false},
        {"Metrics", "LogDelay", "3601", true},     {"Metrics", "LogDelay", "3600", false},
        {"Borescope", "Width", "-2100", true},     {"Borescope", "Width", "0.01", false},
        {"Borescope", "Height", "1e6", true},      {"Borescope", "Height", "nan", true},
        {"Borescope", "Width", "0", true},         {"Borescope", "Height", "0.00", true},
        {"Borescope", "Width", "wide", true},      {"Borescope", "Height", "9999", false},
        {"Metrics", "MaxDelay", "0", true},        {"Metrics", "MaxDelay", "20000", false},
        {"Metrics", "AutoDelay", "1", false},      {"Metrics", "Method", "Correlation", false},
        {"Metrics", "Method", "fourier", true},    {"Metrics", "ParticleTone", "bright", false},
        {"Metrics", "ParticleTone", "grey", true},
    };
    for (const Case& c : cases) {
        // Removing the profile file leaves the written key as the only stored value, so any
        // difference from the defaults comes from that key alone.
        QFile::remove(Profile::Path());
        Profile::WriteString(c.section, c.key, c.stored);
        std::vector<CLogger::Record> warnings;
        // The sink collects every logger record made during Load. It is cleared and the logger
        // shut down before the checks, so later cases start without it.
        CLogger::SetSink([&warnings](const CLogger::Record& r) { warnings.push_back(r); });
        TrackingParameters p;
        p.Load();
        CLogger::SetSink({});
        CLogger::Shutdown();
        // Every stored value differs from its default: kept, the parameters differ too.
        EXPECT_EQ(p == TrackingParameters{}, c.replaced) << c.key << "=" << c.stored;
        // A replaced value gives exactly one warning, at Warn level and naming its key; a kept
        // value gives none.
        ASSERT_EQ(warnings.size(), c.replaced ? 1u : 0u) << c.key << "=" << c.stored;
        if (c.replaced) {
            EXPECT_EQ(warnings[0].level, CLogger::Warn);
            EXPECT_TRUE(warnings[0].message.contains(QLatin1String(c.key)))
                << warnings[0].message.toStdString();
        }
    }
}
