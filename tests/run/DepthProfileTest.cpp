/*
 * Checks the depth profile: reading a depth text into a number and unit, the interpolated
 * quantile, and how DepthProfile::Compute puts wells on one depth axis in the first well's unit,
 * ordering them by depth and refusing wells whose depth it cannot use. Test wells are written to
 * scratch files with VnlFile::Rewrite. The last test loads the same files into DepthProfileDlg
 * through scripted file prompts and runs ostrane-cli profile, and expects both to give identical
 * figures and the same refusal text.
 */
#include "ProgramRun.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include "document/VnlFile.h"
#include "run/DepthProfile.h"
#include "run/DepthProfileDlg.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// A well of the given depth whose points have these velocities, all toward `direction`.
QString Well(const QString& file, const QString& name, const QString& depth,
             const std::vector<double>& velocities, double direction) {
    // Each well goes to its own file in the test scratch directory, so a later call with the same
    // name overwrites it.
    const QString path = QDir(TestScratchDir()).filePath(file);
    WellHeader h;
    h.wellName = name;
    h.date = QStringLiteral("Mar 22, 2017");
    h.depth = depth;
    std::size_t i = 0;
    // The callback fills one point per call and returns false once every velocity is used, which
    // ends the file.
    const Result r = VnlFile::Rewrite(path, h, [&](CDataPoint& p) {
        if (i >= velocities.size())
            return false;
        p = CDataPoint();
        p.time = 1490205933 + std::int64_t(i) * 10;
        // Directions spread by 0, 1 or 2 degrees around the given one, so the vector mean is not
        // an exact repeat of one value.
        p.direction = direction + double(i % 3);
        p.velocity = velocities[i];
        p.particleCount = 9;
        ++i;
        return true;
    });
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return path;
}

} // namespace

// ParseDepth takes the first number, with a comma allowed as decimal mark, and the trimmed rest as
// unit; text without a number gives no depth.
TEST(DepthProfile, ReadsTheNumberOfADepthText) {
    const struct {
        const char* text;
        std::optional<std::pair<double, QString>> depth;
    } cases[] = {
        {"42 ft", std::pair{42.0, QString("ft")}},
        {"12,5 m", std::pair{12.5, QString("m")}},
        {"depth 7.25m bgl", std::pair{7.25, QString("m bgl")}},
        {"-3", std::pair{-3.0, QString()}},
        {"bottom", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DepthProfile::ParseDepth(c.text), c.depth) << c.text;
    // Linear interpolation between sorted values: 0.25 of the way over three gaps is position
    // 0.75, between 1 and 2, giving 1.75.
    EXPECT_DOUBLE_EQ(DepthProfile::Quantile({1, 2, 3, 4}, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(DepthProfile::Quantile({1, 2, 3, 4}, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(DepthProfile::Quantile({5}, 0.75), 5.0);
}

// "8 m" lies below "10 ft": depths in feet and metres are put on one axis, in the first
// well's unit; a well in a unit of its own is refused with the reason.
TEST(DepthProfile, FeetAndMetresShareOneAxis) {
    const QString metres = Well("m.vnl", "MW-3 metres", "8 m", {5, 6}, 90);
    const QString feet = Well("ft.vnl", "MW-3 feet", "10 ft", {5, 6}, 90);
    const QString fathoms = Well("f.vnl", "MW-4", "2 fathoms", {5, 6}, 90);
    const QString bare = Well("b.vnl", "MW-5", "12", {5, 6}, 90);
    // The feet well is first, so feet is the axis unit; fathoms and a bare number are refused, in
    // the order given.
    DepthProfileResult r = DepthProfile::Compute({feet, metres, fathoms, bare});
    ASSERT_EQ(r.wells.size(), 2u);
    EXPECT_EQ(r.unit, "ft");
    EXPECT_EQ(r.wells[0].name, "MW-3 feet");
    EXPECT_DOUBLE_EQ(r.wells[0].depth, 10.0);
    EXPECT_EQ(r.wells[1].name, "MW-3 metres");
    // 8 m over 0.3048 m per foot is 26.2467 ft, so it sorts after 10 ft.
    EXPECT_NEAR(r.wells[1].depth, 26.2467, 1e-4);
    EXPECT_EQ(r.wells[1].depthText, "8 m"); // as typed
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_EQ(r.refused[0], "f.vnl (MW-4): the depth \"2 fathoms\" is not in \"ft\" as the "
                            "first well's; give every depth in feet or metres");
    EXPECT_TRUE(r.refused[1].startsWith("b.vnl (MW-5): the depth \"12\""));

    // With the metres well first the axis is metres, and 10 ft becomes 3.048 m, now the shallower
    // well.
    r = DepthProfile::Compute({metres, feet});
    EXPECT_EQ(r.unit, "m");
    ASSERT_EQ(r.wells.size(), 2u);
    EXPECT_NEAR(r.wells[0].depth, 3.048, 1e-9);
    EXPECT_EQ(r.wells[1].name, "MW-3 metres");
}

// The window and ostrane-cli profile order the wells by depth, name the one without a
// numeric depth, and give the same figures.
TEST(DepthProfile, WindowAndCommandLineGiveTheSameProfile) {
    const QString deep = Well("deep.vnl", "MW-1 deep", "30 ft", {10, 20, 30, 40}, 90);
    const QString shallow = Well("shallow.vnl", "MW-1 shallow", "12.5 ft", {5, 6, 7}, 180);
    const QString none = Well("none.vnl", "MW-2", "bottom", {1, 2}, 0);

    DepthProfileDlg dlg;
    for (const QString& p : {deep, none, shallow}) {
        // The scripted prompt answers the file dialog that AddWell opens.
        TestPrompts().AnswerFile(p);
        dlg.AddWell();
    }
    const DepthProfileResult& shown = dlg.View()->Profile();
    ASSERT_EQ(shown.wells.size(), 2u);
    EXPECT_EQ(shown.wells[0].name, "MW-1 shallow");
    EXPECT_EQ(shown.wells[1].name, "MW-1 deep");
    EXPECT_EQ(shown.unit, "ft");
    // Velocities 10 to 40 give median 25; the lower quartile at position 0.75 lies between 10 and
    // 20, so 17.5.
    EXPECT_DOUBLE_EQ(shown.wells[1].medianVelocity, 25.0);
    EXPECT_DOUBLE_EQ(shown.wells[1].lowerQuartile, 17.5);
    EXPECT_EQ(shown.wells[1].points, 4);
    // Only accepted wells are listed, in depth order and not the order of adding.
    EXPECT_EQ(dlg.Wells(), (QStringList{shallow, deep}));
    EXPECT_TRUE(dlg.RefusedLabel()->text().contains(
        "none.vnl (MW-2): the depth \"bottom\" holds no number"))
        << dlg.RefusedLabel()->text().toStdString();

    // Refused wells go to stderr with "left out:" and do not change the exit code.
    const ProgramRun run = RunProgram(OSTRANE_CLI, {"profile", deep, none, shallow, "--json"});
    ASSERT_TRUE(ExitedWith(run, 0)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("left out: none.vnl (MW-2): the depth \"bottom\" holds no number"))
        << run.err.toStdString();
    const QJsonArray wells = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(wells.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject w = wells[i].toObject();
        const ProfileWell& s = shown.wells[std::size_t(i)];
        EXPECT_EQ(w["well"].toString(), s.name);
        // Exact equality: window and command line must compute the same doubles.
        EXPECT_EQ(w["depth"].toDouble(), s.depth);
        EXPECT_EQ(w["points"].toInt(), s.points);
        EXPECT_EQ(w["vectorVelocity"].toDouble(), s.vectorVelocity);
        EXPECT_EQ(w["vectorAzimuth"].toDouble(), s.vectorAzimuth);
        EXPECT_EQ(w["medianVelocity"].toDouble(), s.medianVelocity);
        EXPECT_EQ(w["resultantLength"].toDouble(), s.resultantLength);
    }

    const QString picture = QDir(TestScratchDir()).filePath("profile.png");
    EXPECT_TRUE(
        ExitedWith(RunProgram(OSTRANE_CLI, {"profile", shallow, deep, "--out", picture}), 0));
    EXPECT_FALSE(QImage(picture).isNull());
    // With only a refused well there is nothing to profile, and the exit code is 2.
    EXPECT_TRUE(ExitedWith(RunProgram(OSTRANE_CLI, {"profile", none}), 2));
}
