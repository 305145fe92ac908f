#include "framework/OutputGuard.h"

#include "TestProfile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString At(const QString& name) {
    return QDir(TestScratchDir()).filePath(name);
}

void Make(const QString& name) {
    QFile f(At(name));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1) << name.toStdString();
}

} // namespace

// Which existing file an output may replace, by what the file is and by what the command
// reads: a file is the same by device and inode, whatever it is called.
TEST(OutputGuard, RefusesWellsRecordingsAndInputsOnly) {
    for (const char* name :
         {"w.vnl", "W.VNL", "w.VTC", "w.VTP", "in.png", "old.png", "rec/index.txt",
          "rec/compass.txt", "rec/frame000001-33ms.bmp", "rec/graph.png",
          "frames/frame000002-66ms.bmp", "other/index.txt", "run.mp4", "plain/notes.txt"})
        Make(QString::fromLatin1(name));
    ASSERT_TRUE(QFile::remove(At("other/index.txt")));
    Make("other/readme.txt");
    ASSERT_TRUE(QFile::link(At("w.vnl"), At("well-link.png")));
    ASSERT_EQ(::link(QFile::encodeName(At("in.png")).constData(),
                     QFile::encodeName(At("in-hard.png")).constData()),
              0);
    ASSERT_TRUE(QFile::link(At("rec"), At("rec-link")));
    ASSERT_EQ(mkfifo(QFile::encodeName(At("pipe.vnl")).constData(), 0600), 0);

    const QStringList inputs = {At("in.png")};
    const struct {
        const char* out;
        const char* refusal; // a word of the reason; empty: the output may be written
    } cases[] = {
        {"old.png", ""},                // an older output of its kind
        {"new.png", ""},                // nothing there yet
        {"rec/graph.png", ""},          // in a recording's folder, but none of its files
        {"other/readme.txt", ""},       // a folder without a recording
        {"plain/notes.txt", ""},        //
        {"pipe.vnl", ""},               // no well: left to the writers' own refusal
        {"in.png", "reads"},            // the input itself
        {"./in.png", "reads"},          // another spelling
        {"in-hard.png", "reads"},       // a hard link to it
        {"w.vnl", "well"},              //
        {"W.VNL", "well"},              //
        {"w.VTC", "well"},              // the chart model beside a well
        {"w.VTP", "well"},              // the summary period beside a well
        {"well-link.png", "well"},      // a link to a well, named like a picture
        {"rec", "recording"},           // the grab folder
        {"rec-link", "recording"},      // a link to it
        {"rec/index.txt", "recording"}, //
        {"rec/compass.txt", "recording"},
        {"rec/frame000001-33ms.bmp", "recording"},
        {"frames/frame000002-66ms.bmp", "recording"}, // frames of a grab cut short
        {"run.mp4", "recording"},
    };
    for (const auto& c : cases) {
        const QString why = OutputGuard::Refusal(At(QString::fromLatin1(c.out)), inputs);
        if (*c.refusal == '\0')
            EXPECT_TRUE(why.isEmpty()) << c.out << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal)))
                << c.out << ": " << why.toStdString();
    }
    EXPECT_FALSE(OutputGuard::SameFile(At("new.png"), At("new.png"))); // nothing is nobody's
    EXPECT_TRUE(OutputGuard::SameFile(
        At("in.png"),
        QDir(At(".")).filePath("../" + QFileInfo(TestScratchDir()).fileName() + "/in.png")));
}
