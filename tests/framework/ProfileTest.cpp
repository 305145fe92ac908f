#include "framework/Profile.h"

#include "framework/Logger.h"

#include "TestProfile.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

TEST(Profile, MissingValuesYieldTheCallersDefault) {
    EXPECT_EQ(Profile::GetInt("Metrics", "FrameDelay", 500), 500);
    EXPECT_EQ(Profile::GetInt("Metrics", "FrameDelay", -7), -7);
    EXPECT_EQ(Profile::GetString("Borescope", "Width", "2100.00"), "2100.00");
    EXPECT_EQ(Profile::GetString("Borescope", "Width"), "");
}

TEST(Profile, IntegersAre32BitSigned) {
    struct Case {
        int written;
        int read;
    } cases[] = {{0, 0},
                 {-1, -1},
                 {2147483647, 2147483647},
                 {-2147483647 - 1, -2147483647 - 1},
                 {static_cast<int>(4000000000u), static_cast<int>(4000000000u)}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Profile::WriteInt("Metrics", "Value", c.written));
        EXPECT_EQ(Profile::GetInt("Metrics", "Value", 12345), c.read) << c.written;
    }
    ASSERT_TRUE(Profile::WriteInt("Metrics", "Unsigned", static_cast<int>(4000000000u)));
    EXPECT_EQ(static_cast<unsigned>(Profile::GetInt("Metrics", "Unsigned", 0)), 4000000000u);
}

TEST(Profile, NumbersWrittenByHandKeepTheirLow32Bits) {
    // A hand-edited value: too large numbers wrap like the stored 32-bit value would.
    ASSERT_TRUE(Profile::WriteString("Metrics", "Big", "4000000000"));
    EXPECT_EQ(static_cast<unsigned>(Profile::GetInt("Metrics", "Big", 0)), 4000000000u);
    ASSERT_TRUE(Profile::WriteString("Metrics", "Spaced", "  42 "));
    EXPECT_EQ(Profile::GetInt("Metrics", "Spaced", 0), 42);
}

TEST(Profile, NonNumbersYieldTheDefaultForIntegers) {
    for (const char* text : {"abc", "", "12abc", "1.5", "0x10", "--3"}) {
        ASSERT_TRUE(Profile::WriteString("Compass", "Mode", text));
        EXPECT_EQ(Profile::GetInt("Compass", "Mode", 77), 77) << text;
    }
}

// A number no 32-bit setting holds is not cut to its low bits (4294968296 would run as 1000):
// the caller's default is used and a warning names the setting and the value.
TEST(Profile, NumbersBeyond32BitsAreRefusedByName) {
    std::vector<QString> warnings;
    CLogger::SetSink([&warnings](const CLogger::Record& r) {
        if (r.level >= CLogger::Warn)
            warnings.push_back(r.message);
    });
    for (const char* text : {"4294968296", "4294967296", "-2147483649", "99999999999999999999",
                             "-99999999999999999999", "nan", "inf"}) {
        warnings.clear();
        ASSERT_TRUE(Profile::WriteString("Metrics", "FrameDelay", text));
        EXPECT_EQ(Profile::GetInt("Metrics", "FrameDelay", 500), 500) << text;
        ASSERT_EQ(warnings.size(), 1u) << text;
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("Metrics FrameDelay = %1").arg(text)))
            << warnings[0].toStdString();
    }
    // The edges of what the profile holds are read without a word.
    warnings.clear();
    for (const char* text : {"4294967295", "-2147483648"}) {
        ASSERT_TRUE(Profile::WriteString("Metrics", "MaxVelocity", text));
        EXPECT_NE(Profile::GetInt("Metrics", "MaxVelocity", 500), 500) << text;
    }
    CLogger::SetSink({});
    EXPECT_TRUE(warnings.empty());
}

TEST(Profile, NamesWithSpacesAndOddTextsRoundTrip) {
    ASSERT_TRUE(Profile::WriteInt("BG Color", "Particle Count", 65280));
    EXPECT_EQ(Profile::GetInt("BG Color", "Particle Count", 0), 65280);
    const QString texts[] = {" 5.00",      "a, b, c",    "C:\\dir\\file.vnl", "x=y;z",
                             "\"quoted\"", "Ünïcode µm", "/dev/ttyUSB0"};
    for (const QString& t : texts) {
        ASSERT_TRUE(Profile::WriteString("Chart Font", "Face Name", t));
        EXPECT_EQ(Profile::GetString("Chart Font", "Face Name", "none"), t);
    }
    // Another section with the same key stays apart.
    EXPECT_EQ(Profile::GetString("BG Color", "Face Name", "none"), "none");
}

TEST(Profile, LivesWhereTheEnvironmentSays) {
    ASSERT_TRUE(Profile::WriteInt("VideoCard", "CardType", 1));
    EXPECT_TRUE(QFile::exists(Profile::Path()));
    EXPECT_TRUE(Profile::Path().startsWith(TestScratchDir()));
    // Another program editing the file is seen by the next read. (QSettings notices a change
    // by the file's time and size; an edit of the same size within the same second could go
    // unseen, so this one changes the size.)
    QFile f(Profile::Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[VideoCard]\nCardType=22\n");
    f.close();
    EXPECT_EQ(Profile::GetInt("VideoCard", "CardType", -1), 22);
}

TEST(Profile, RecentFileListKeepsFourMostRecentFirst) {
    EXPECT_TRUE(Profile::RecentFiles().isEmpty());
    for (const char* f : {"/w/a.vnl", "/w/b.vnl", "/w/c.vnl", "/w/d.vnl", "/w/e.vnl"})
        Profile::AddRecentFile(f);
    EXPECT_EQ(Profile::RecentFiles(),
              QStringList({"/w/e.vnl", "/w/d.vnl", "/w/c.vnl", "/w/b.vnl"}));
    Profile::AddRecentFile("/w/c.vnl");
    EXPECT_EQ(Profile::RecentFiles(),
              QStringList({"/w/c.vnl", "/w/e.vnl", "/w/d.vnl", "/w/b.vnl"}));
    Profile::RemoveRecentFile("/w/e.vnl");
    EXPECT_EQ(Profile::RecentFiles(), QStringList({"/w/c.vnl", "/w/d.vnl", "/w/b.vnl"}));
}

// Every write of the profile replaces the file and waits for the disk: a well opened again
// leaves the list as it was, and the profile is not written at all.
TEST(Profile, ReopeningTheMostRecentFileDoesNotWriteTheProfile) {
    Profile::AddRecentFile("/w/a.vnl");
    Profile::AddRecentFile("/w/b.vnl");
    const auto inode = [] {
        struct stat st {};
        return ::stat(QFile::encodeName(Profile::Path()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t before = inode();
    ASSERT_NE(before, ino_t(0));
    Profile::AddRecentFile("/w/b.vnl");
    Profile::RemoveRecentFile("/w/z.vnl");
    EXPECT_EQ(inode(), before);
    Profile::AddRecentFile("/w/a.vnl");
    EXPECT_NE(inode(), before);
    EXPECT_EQ(Profile::RecentFiles(), QStringList({"/w/a.vnl", "/w/b.vnl"}));
}

// A profile that is no regular file is never opened: a FIFO would stall the first read, a
// folder or a device holds no settings. Reads give the defaults at once, writes fail.
TEST(Profile, WhatIsNotARegularFileIsNeverOpened) {
    const QString folder = TestScratchDir();
    const QString fifo = folder + "/fifo.ini";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString saved = qEnvironmentVariable("OSTRANE_PROFILE");
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/null")}) {
        qputenv("OSTRANE_PROFILE", QFile::encodeName(path));
        const Result usable = Profile::Usable();
        EXPECT_FALSE(usable.ok) << path.toStdString();
        EXPECT_EQ(usable.message,
                  QStringLiteral("The settings profile %1 is not a regular file.").arg(path));
        EXPECT_EQ(Profile::GetInt("Metrics", "FrameDelay", 500), 500);
        EXPECT_EQ(Profile::GetString("Borescope", "Width", "2100.00"), "2100.00");
        EXPECT_FALSE(Profile::WriteInt("Metrics", "FrameDelay", 7));
    }
    qputenv("OSTRANE_PROFILE", QFile::encodeName(saved));
    EXPECT_TRUE(Profile::Usable().ok);
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}
