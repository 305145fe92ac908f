// The card interface's base behaviour and the three cards over their stand-in libraries.
#include "framework/Profile.h"
#include "video/MrtCard.h"
#include "video/VceCard.h"
#include "video/VceProCard.h"

#include "VideoTestSupport.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

#include <atomic>
#include <cstring>

using ::testing::ElementsAre;

namespace {
// A scene whose camera sends no video signal.
SceneSettings Dark() {
    // Only the signal flag changes; every other scene setting keeps its default.
    SceneSettings s;
    s.signalPresent = false;
    return s;
}
} // namespace

TEST_F(VideoTest, BaseCardDoesWhatACardWithoutTheFeatureDoes) {
    // A plain CVidCard answers every call as success or absence: status 0, true for the actions,
    // no error function name or text, and an empty frame from ReadoutFrame.
    CVidCard card;
    EXPECT_EQ(card.LastStatus, 0);
    EXPECT_TRUE(card.SettingsAvailable());
    EXPECT_TRUE(card.DetectSignal());
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    EXPECT_TRUE(card.SetPalette(nullptr));
    EXPECT_TRUE(card.Prepare());
    EXPECT_TRUE(card.Initialize());
    EXPECT_FALSE(card.ErrorFunctionName());
    EXPECT_FALSE(card.ErrorText(3));
    FrameHandle frame;
    EXPECT_TRUE(card.ReadoutFrame(frame));
    EXPECT_FALSE(frame);
    EXPECT_TRUE(card.Snap());
    EXPECT_TRUE(card.AutoCrop());
    card.ReportError(); // shows nothing: an unscripted box would fail the test
    // ReadIniFile, SaveSettings and Close must return on the base card without showing anything.
    card.ReadIniFile();
    card.SaveSettings();
    card.Close();
}

// A time-out is honoured: a lock held elsewhere gives false after it; an infinite one waits
// until the holder lets go. The holder itself may lock again.
TEST_F(VideoTest, AccessLockHonoursItsTimeOut) {
    CVidCard card;
    // The lock is recursive for its holder, so the second call succeeds even with a zero time-out.
    // One Unlock still leaves the first lock held, and that is what blocks the other thread below.
    ASSERT_TRUE(card.Lock(2000));
    ASSERT_TRUE(card.Lock(0)); // the same thread again
    EXPECT_TRUE(card.Unlock());
    std::atomic<bool> timedOut{false};
    std::atomic<bool> taken{false};
    std::thread other([&] {
        // While the main thread holds the lock, the 100 ms attempt must fail; the thread then
        // waits without limit.
        timedOut = !card.Lock(100);
        EXPECT_TRUE(card.Lock(CVidCard::kInfinite));
        taken = true;
        EXPECT_TRUE(card.Unlock());
    });
    // WaitFor polls until the failed attempt is seen; taken must still be false, because the main
    // thread has not released the lock yet.
    ASSERT_TRUE(WaitFor([&] { return timedOut.load(); }));
    EXPECT_FALSE(taken);
    // This Unlock releases the outermost lock, which lets the other thread's infinite wait succeed
    // so that join can return.
    EXPECT_TRUE(card.Unlock());
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(VideoTest, CardTypeCodesMakeTheirCards) {
    // Codes 0, 1 and 2 make the MRT, VCE and VCE-PRO cards; any other code gives a null pointer.
    EXPECT_TRUE(dynamic_cast<CMrtCard*>(CreateVidCard(0, {}).get()));
    EXPECT_TRUE(dynamic_cast<CVceCard*>(CreateVidCard(1, {}).get()));
    EXPECT_TRUE(dynamic_cast<CVceProCard*>(CreateVidCard(2, {}).get()));
    for (int code : {-1, 3, 99})
        EXPECT_FALSE(CreateVidCard(code, {})) << code;
    // The maker's scene goes with the card.
    const auto dark = CreateVidCard(2, Dark());
    // The card made with Dark() must hold a SceneSource that carries those settings.
    const auto* scene = dynamic_cast<SceneSource*>(dark->Source().get());
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->Settings().signalPresent);
    EXPECT_EQ(VidCardTypeText(0), "MRT Video Card");
    EXPECT_EQ(VidCardTypeText(1), "ImperX VCE Capture Card");
    EXPECT_EQ(VidCardTypeText(2), "ImperX VCE PRO or Express Card");
    // No card type is stored at first, and that reads as -1; after StoreVidCardType(2) the stored
    // type reads back as 2.
    EXPECT_EQ(StoredVidCardType(), -1);
    StoreVidCardType(2);
    EXPECT_EQ(StoredVidCardType(), 2);
}

// ---- MRT card ------------------------------------------------------------------------

namespace {
// Splits on CRLF, the line ending the file uses, and keeps the text before the first '=' on each
// line that has one. Section headers such as [DEFAULT] have no '=' and drop out.
QStringList IniKeys(const QString& text) {
    QStringList keys;
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts))
        if (line.contains('='))
            keys << line.section('=', 0, 0);
    return keys;
}
// Returns everything after the first '=' on the first line whose key matches. If no line matches
// it returns '(missing)', so an absent key fails the comparison visibly.
QString IniValue(const QString& text, const QString& key) {
    for (const QString& line : text.split("\r\n"))
        if (line.section('=', 0, 0) == key)
            return line.section('=', 1);
    return "(missing)";
}
} // namespace

TEST_F(VideoTest, MrtFirstStartWritesTheToolkitDefaults) {
    CMrtCard card;
    ASSERT_TRUE(card.Initialize());
    // Reading with no file shows exactly one error box, answered here, and then writes the
    // defaults.
    TestPrompts().AcceptAllOkMessages();
    card.ReadIniFile();
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"Error when reading INI file."});
    // The written file starts with the section header and holds 33 keys in the order listed, with
    // Gamma written with two decimals.
    const QString ini = ReadText("mrt.ini");
    EXPECT_TRUE(ini.startsWith("[DEFAULT]\r\n"));
    EXPECT_EQ(IniKeys(ini), QStringList({"SignalType",     "InputChannel",   "Brightness",
                                         "Contrast",       "Saturation",     "Hue",
                                         "Gamma",          "xOffsetPAL",     "xActivePAL",
                                         "xPixelsPAL",     "yOffsetPAL",     "yActivePAL",
                                         "yPixelsPAL",     "interlacedPAL",  "xOffsetNTSC",
                                         "xActiveNTSC",    "xPixelsNTSC",    "yOffsetNTSC",
                                         "yActiveNTSC",    "yPixelsNTSC",    "interlacedNTSC",
                                         "OutputFormat",   "ExtTrig",        "Flash",
                                         "ExtTrigEnable",  "FlashEnable",    "Gray16Enable",
                                         "Gray256Enable",  "Color256Enable", "Color16MEnable",
                                         "Color32kEnable", "Color64kEnable", "Color32bitEnable"}));
    EXPECT_EQ(IniValue(ini, "OutputFormat"), "7");
    EXPECT_EQ(IniValue(ini, "xPixelsNTSC"), "640");
    EXPECT_EQ(IniValue(ini, "yPixelsPAL"), "576");
    EXPECT_EQ(IniValue(ini, "Gamma"), "1.00");
    // Until F5, the frames are what the defaults give: 24 bits at the full picture size.
    ASSERT_TRUE(card.Prepare());
    ASSERT_TRUE(card.Snap());
    FrameHandle frame;
    ASSERT_TRUE(card.ReadoutFrame(frame));
    EXPECT_EQ(frame->Width(), 640);
    EXPECT_EQ(frame->BitsPerPixel(), 24);
    // The second start finds a complete file: no box.
    card.ReadIniFile();
    // Still one message: the count runs from the first read, and the second read adds no box.
    EXPECT_EQ(TestPrompts().Messages().size(), 1);
    card.Close();
}

// The first two cases show that a key missing at the end of the file is accepted without a box. A
// key missing in the middle shows one box and stops the reading, so every field after it keeps its
// default.
TEST_F(VideoTest, MrtIncompleteFiles) {
    struct Case {
        const char* dropKey;
        bool box;
        int expectedHue; // read before the key that is missing, or the default 0
    } cases[] = {
        {"Color32kEnable", false, 9}, // a file of an older toolkit simply ends early
        {"Color32bitEnable", false, 9},
        {"Gray16Enable", true, 9},
        {"Saturation", true, 0}, // the reading stops before "Hue"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropKey);
        {
            VPP_CONFIG config;
            // The file is written from a fresh default record with Hue 9 and OutputFormat 2, so
            // the values read back show which keys were reached.
            VPP_defaultConfig(&config);
            config.hue = 9;
            config.outputFormat = 2;
            TestPrompts().Clear();
            ASSERT_EQ(VPP_writeIniFile("mrt.ini", "DEFAULT", &config), VPP_OK);
        }
        QString ini = ReadText("mrt.ini");
        // The pattern removes the key's whole line including its CRLF, so no empty line is left
        // behind.
        ini.remove(QRegularExpression(QString("%1=[^\r]*\r\n").arg(c.dropKey)));
        QFile f("mrt.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate makes the shorter text replace the old file completely.
        f.write(ini.toLatin1());
        f.close();
        VPP_CONFIG read;
        TestPrompts().AcceptAllOkMessages();
        VPP_readIniFile("mrt.ini", "DEFAULT", &read);
        EXPECT_EQ(TestPrompts().Messages().size(), c.box ? 1 : 0);
        EXPECT_EQ(read.hue, c.expectedHue);
        // ntsc.grey is 1 only when reading got past OutputFormat, which here is exactly the cases
        // where Hue was read. Gamma is 1.0 in every case, including the one that stops before Hue.
        EXPECT_EQ(read.ntsc.grey, c.expectedHue ? 1 : 0); // grey flags follow "OutputFormat" 2
        EXPECT_FLOAT_EQ(read.gamma, 1.0f);
    }
}

TEST_F(VideoTest, MrtConfigureResetsWhatTrackingCannotUse) {
    CMrtCard card;
    ASSERT_TRUE(card.Initialize());
    TestPrompts().AcceptAllOkMessages();
    card.ReadIniFile();
    TestPrompts().Clear();
    // What the user chose in the format dialog: PAL, S-Video, "64k colors".
    {
        TestVideoUi ui;
        // The format dialog is replaced by a callback that edits the record the way a user would
        // and returns true for OK.
        ui.mrtFormat = [](VPP_CONFIG& c) {
            c.videoStandard = 1;
            c.signalType = 1;
            c.outputFormat = 5;
            return true;
        };
        TestPrompts().AcceptAllOkMessages();
        EXPECT_TRUE(card.Configure(nullptr, nullptr));
    }
    // Configure corrects the standard, the signal type, the colour setting and the output size
    // together. It lists them in a single box and then saves the corrected record.
    EXPECT_EQ(
        TestPrompts().Messages(),
        QStringList{"The following video attributes have been reset to the required settings:\n"
                    "\nVideo Standard Set To 'NTSC'"
                    "\nSignal Type Set To 'Composite'"
                    "\nColor Setting Set To '32k colors'"
                    "\nOutput Size - X pixels Set To '320'"
                    "\nOutput Size - X pixels Set To '240'"});
    const QString ini = ReadText("mrt.ini");
    EXPECT_EQ(IniValue(ini, "SignalType"), "0");
    // The saved file holds the corrected values: SignalType 0, OutputFormat 4 and a 320 by 240
    // NTSC output.
    EXPECT_EQ(IniValue(ini, "OutputFormat"), "4");
    EXPECT_EQ(IniValue(ini, "xPixelsNTSC"), "320");
    EXPECT_EQ(IniValue(ini, "yPixelsNTSC"), "240");
    EXPECT_TRUE(card.DeliversTrackingFormat());
    ASSERT_TRUE(card.Snap());
    FrameHandle frame;
    ASSERT_TRUE(card.ReadoutFrame(frame));
    EXPECT_TRUE(frame->IsTrackingFormat());

    // With the required settings in place: no box, and the settings are still written.
    TestPrompts().Clear();
    // Config returns the card's own record, so the brightness changed here is what the second
    // Configure writes.
    card.Config().brightness = 77;
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    EXPECT_EQ(IniValue(ReadText("mrt.ini"), "Brightness"), "77");
    card.Close();
}

TEST_F(VideoTest, MrtFailedPrepareAfterConfigureWritesNothing) {
    CMrtCard card;
    ASSERT_TRUE(card.Initialize());
    TestPrompts().AcceptAllOkMessages();
    card.ReadIniFile();
    const QString before = ReadText("mrt.ini");
    TestPrompts().Clear();
    // Arming VPP_prepare makes the prepare step inside Configure fail with lost contact, and
    // Configure returns false without writing the file.
    SimFaults::Arm("VPP_prepare", VPP_LOST_CONTACT);
    TestPrompts().AcceptAllOkMessages();
    EXPECT_FALSE(card.Configure(nullptr, nullptr));
    EXPECT_EQ(ReadText("mrt.ini"), before);
    EXPECT_EQ(card.Config().outputFormat, 4); // the corrected record stays in the card
    TestPrompts().Clear();
    TestPrompts().AcceptAllOkMessages();
    // ReportError builds its text from the last status and the name of the function that failed,
    // and shows it with the error icon.
    card.ReportError();
    EXPECT_EQ(TestPrompts().Messages(),
              QStringList{"\"Lost contact with MRT Imaging Card\"\nin function VPP_prepare"});
    EXPECT_EQ(TestPrompts().Shown().back().icon, PromptIcon::Error);
    card.Close();
}

// "mrt.ini" lives beside the settings profile, or where the profile says, whatever folder the
// program was started from.
TEST_F(VideoTest, MrtSettingsFileLivesBesideTheProfile) {
    // The working directory is moved into the scratch folder. A relative MrtIniFile value resolves
    // against the profile's folder, an absolute one is used as it is, and no value means mrt.ini
    // beside the profile.
    const QDir profile(TestScratchDir());
    const QString started = profile.filePath("started-here");
    const QString absolute = profile.filePath("fixed/card.ini");
    QDir().mkpath(started);
    QDir::setCurrent(started);
    const struct {
        QString key; // "VideoCard" / "MrtIniFile"; empty: not set
        QString expected;
    } cases[] = {
        {"", profile.filePath("mrt.ini")},
        {"cards/mrt-field.ini", profile.filePath("cards/mrt-field.ini")},
        {absolute, absolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Profile writes from earlier cases remain, so the case with no key has to come first.
        if (!c.key.isEmpty())
            Profile::WriteString("VideoCard", "MrtIniFile", c.key);
        EXPECT_EQ(ReadCardSettings().mrtIniFile, c.expected);
        CMrtCard card(ReadCardSettings());
        ASSERT_TRUE(card.Initialize());
        TestPrompts().AcceptAllOkMessages();
        card.ReadIniFile(); // reads, and writes the defaults back
        card.Close();
        EXPECT_TRUE(QFile::exists(c.expected));
        // Nothing may be created in the working directory, hidden files included.
        EXPECT_TRUE(QDir(started).isEmpty(QDir::Files | QDir::Hidden));
    }
}

TEST_F(VideoTest, MrtSettingsFileThatCannotBeWritten) {
    CMrtCard card;
    // With writing armed to fail, SaveSettings shows one box and leaves no file behind.
    SimFaults::Arm("VPP_writeIniFile", VPP_FILE_ERROR);
    TestPrompts().AcceptAllOkMessages();
    card.SaveSettings();
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"Error when writing to INI file."});
    EXPECT_FALSE(QFile::exists("mrt.ini"));
}

TEST_F(VideoTest, MrtErrorTexts) {
    CMrtCard card;
    const std::pair<int, const char*> cases[] = {
        {0, "No error"},
        {1, "MRT Imaging Card toolkit is already in use"},
        {11, "No video signal detected"},
        {20, "An error while reading or writing to file"},
        {21, "Unknown error"},
        {65535, "Unknown error"},
    };
    // Codes with no text of their own, such as 21 and 65535, give 'Unknown error'; the cast
    // matches the 16-bit parameter.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(card.ErrorText(static_cast<std::uint16_t>(code)).value_or(""), text);
}

TEST_F(VideoTest, MrtSnapBeforeItsLibraryStarts) {
    CMrtCard card;
    card.ReportError();        // LastStatus 0: nothing
    EXPECT_FALSE(card.Snap()); // before VPP_init
    // The failed Snap leaves VPP_NOT_INITIALIZED in LastStatus for a later ReportError.
    EXPECT_EQ(card.LastStatus, VPP_NOT_INITIALIZED);
}

// The two snapping cards: the camera's signal is seen or missed, and a library that cannot
// start is reported in the library's own words.
TEST_F(VideoTest, SnappingCardsDetectTheSignalAndReportAFailedStart) {
    const struct {
        int type;
        const char* initFunction;
        int code;
        const char* message;
    } cases[] = {
        {MrtCardType, "VPP_init", VPP_NO_DRIVER,
         "\"No MRT Imaging Card driver detected\"\nin function VPP_init"},
        {VceCardType, "VCE_init", VCE_NO_CARD,
         "\"No VCE capture card found\"\nin function VCE_init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initFunction);
        TestPrompts().Clear();
        // Each card type runs three times. With the default scene the signal is seen. After
        // SetSource(Dark()) it is missed. With the init function armed, Initialize fails and
        // ReportError quotes the library's text and the function's name.
        std::unique_ptr<CVidCard> card = CreateVidCard(c.type, {});
        ASSERT_TRUE(card->Initialize());
        EXPECT_TRUE(card->DetectSignal());
        card->Close();
        card->SetSource(std::make_shared<SceneSource>(Dark())); // from the next Initialize
        ASSERT_TRUE(card->Initialize());
        EXPECT_FALSE(card->DetectSignal());
        card->Close();
        SimFaults::Arm(c.initFunction, c.code);
        EXPECT_FALSE(card->Initialize());
        TestPrompts().AcceptAllOkMessages();
        card->ReportError();
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.message});
    }
}

// ---- VCE card ------------------------------------------------------------------------

namespace {
// Writes into the VceCap profile section, which CVceCard reads.
void StoreVce(const char* key, int value) {
    Profile::WriteInt("VceCap", key, value);
}
} // namespace

TEST_F(VideoTest, VceAlwaysDeliversTrackingFramesWhateverIsStored) {
    // Initialized 1 makes the card read the stored keys. Gamma and brightness are kept, while the
    // format, size and interlace values are replaced by the ones tracking needs.
    StoreVce("Initialized", 1);
    StoreVce("OutputFormat", 3);
    StoreVce("xPixelsNTSC", 640);
    StoreVce("interlacedNTSC", 1);
    StoreVce("Gamma", 2);
    StoreVce("Brightness", 99);
    StoreVce("xOffsetNTSC", 65535); // 16-bit fields are stored zero-extended
    CVceCard card;
    ASSERT_TRUE(card.Initialize());
    card.ReadIniFile();
    EXPECT_FLOAT_EQ(card.Config().gamma, 2.0f);
    EXPECT_EQ(card.Config().brightness, 99);
    // The stored 65535 reads into the signed crop offset as -1, and the save below writes it back
    // as 65535.
    EXPECT_EQ(card.Config().crop.xOffset, -1);
    EXPECT_EQ(card.Config().outputFormat, 4);
    EXPECT_EQ(card.Config().crop.xPixels, 320);
    ASSERT_TRUE(card.Prepare());
    ASSERT_TRUE(card.Snap());
    FrameHandle frame;
    ASSERT_TRUE(card.ReadoutFrame(frame));
    EXPECT_TRUE(frame->IsTrackingFormat());

    card.Config().gamma = 1.7f;
    card.SaveSettings();
    // SaveSettings writes the tracking values, not what was stored before, and gamma 1.7 is stored
    // as 1 with the fraction dropped.
    EXPECT_EQ(Profile::GetInt("VceCap", "OutputFormat", -1), 4);
    EXPECT_EQ(Profile::GetInt("VceCap", "xPixelsNTSC", -1), 320);
    EXPECT_EQ(Profile::GetInt("VceCap", "yPixelsNTSC", -1), 240);
    EXPECT_EQ(Profile::GetInt("VceCap", "interlacedNTSC", -1), 0);
    EXPECT_EQ(Profile::GetInt("VceCap", "Gamma", -1), 1);
    EXPECT_EQ(Profile::GetInt("VceCap", "xOffsetNTSC", 0), 65535);
    card.Close();
}

TEST_F(VideoTest, VceStoredKeysCountOnlyOnceSaved) {
    // Without Initialized 1 the stored keys are ignored. SettingsAvailable is false and
    // ReadIniFile keeps the library defaults, until SaveSettings sets the flag.
    StoreVce("Brightness", 5);
    StoreVce("Initialized", 0);
    CVceCard card;
    EXPECT_FALSE(card.SettingsAvailable());
    ASSERT_TRUE(card.Initialize());
    card.ReadIniFile();
    EXPECT_EQ(card.Config().brightness, 128); // the library's default, not the stored 5
    EXPECT_EQ(card.Config().crop.yPixels, 240);
    card.SaveSettings();
    EXPECT_TRUE(card.SettingsAvailable());
    EXPECT_EQ(Profile::GetInt("VceCap", "Initialized", 0), 1);
    card.Close();
}

TEST_F(VideoTest, VceAutoCropAndUnknownErrors) {
    CVceCard card;
    ASSERT_TRUE(card.Initialize());
    // AutoCrop sets offsets 24 and 12 and an active area of 592 by 456, while the output width
    // stays 320.
    EXPECT_TRUE(card.AutoCrop());
    EXPECT_EQ(card.Config().crop.xOffset, 24);
    EXPECT_EQ(card.Config().crop.xActive, 592);
    EXPECT_EQ(card.Config().crop.yOffset, 12);
    EXPECT_EQ(card.Config().crop.yActive, 456);
    EXPECT_EQ(card.Config().crop.xPixels, 320);
    card.Close();
    // ErrorText still works after Close and gives 'Unknown error' for a code it has no text for.
    EXPECT_EQ(card.ErrorText(1234).value_or(""), "Unknown error");
}

// ---- VCE-PRO card --------------------------------------------------------------------

TEST_F(VideoTest, VceProInitializeFillsTheRecord) {
    Profile::WriteInt("VCE-PRO", "SignalType", 1);
    Profile::WriteInt("VCE-PRO", "InputChannel", 0x105); // low 8 bits used
    CVceProCard card(ReadCardSettings());
    ASSERT_TRUE(card.Initialize());
    // value is an int array indexed by the VCEANCB_ constants; entries 10 to 18 and 19 to 27 are
    // two blocks of nine.
    const auto& v = card.Config().value;
    EXPECT_EQ(v[VCEANCB_SIGNAL_TYPE], 1);
    EXPECT_EQ(v[VCEANCB_INPUT_CHANNEL], 5);
    EXPECT_THAT(std::vector<int>(v + 10, v + 19), ElementsAre(36, 0, 704, 320, 0, 480, 240, 0, 1));
    EXPECT_THAT(std::vector<int>(v + 19, v + 28), ElementsAre(36, 2, 704, 384, 0, 576, 288, 0, 1));
    EXPECT_EQ(v[VCEANCB_BRIGHTNESS], 128); // the library's defaults
    // The device state read through the card's handle shows the stored SignalType 1 as sVideo 1.
    const VceancbSimState sim = VCEANCB_SimState(card.Handle());
    EXPECT_EQ(sim.sVideo, 1);
    EXPECT_EQ(sim.channel, 0);
    // The cards of the interface that this card does not have.
    EXPECT_TRUE(card.DetectSignal());
    EXPECT_TRUE(card.Prepare());
    EXPECT_FALSE(card.Snap());
    EXPECT_FALSE(card.SetPalette(nullptr));
    EXPECT_FALSE(card.ErrorFunctionName());
    card.ReportError(); // no last error: nothing shown
    card.Close();
    // After Close, no device stays open.
    EXPECT_EQ(VCEANCB_SimOpenDevices(), 0);
}

TEST_F(VideoTest, VceProInitializeFailuresAreReported) {
    struct Case {
        const char* function;
        int code;
        const char* text;
    } cases[] = {
        {"VCEANCB_Init", 1, "VCE-PRO Error: No VCE-PRO device present."},
        {"VCEANCB_DefaultConfig", 4, "VCE-PRO Error: Not enough memory to perform operation."},
        {"VCEANCB_setInputChannel", 10,
         "VCE-PRO Error: Video source is not connected or not active. Check that power is turned "
         "on and channel selection is correct."},
        {"VCEANCB_Config", 254, "VCE-PRO Error: Operation or argument is no supported."},
        {"VCEANCB_Prepare", 255, "VCE-PRO Error: Error is unknown (possibly system error)."},
    };
    // Each library call is armed in turn. Initialize fails, and ReportError shows the 'VCE-PRO
    // Error: ' text for that code. The next, unarmed Initialize then succeeds, so a failure leaves
    // the card ready to try again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        CVceProCard card;
        SimFaults::Arm(c.function, c.code);
        EXPECT_FALSE(card.Initialize());
        TestPrompts().Clear();
        TestPrompts().AcceptAllOkMessages();
        card.ReportError();
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.text});
        // The next attempt starts again and succeeds.
        EXPECT_TRUE(card.Initialize());
        card.Close();
    }
    EXPECT_EQ(VCEANCB_SimOpenDevices(), 0);
}

// Code 11 has no text of its own. ErrorText keeps the text from the last known code, empty at
// first, whatever argument is passed, so after code 2 a later 11 still reads 'already in-use'.
TEST_F(VideoTest, VceProUnknownErrorCodesKeepThePreviousText) {
    CVceProCard card;
    SimFaults::Arm("VCEANCB_Init", 11);
    EXPECT_FALSE(card.Initialize());
    EXPECT_EQ(card.ErrorText(0).value_or("?"), ""); // none before
    SimFaults::Arm("VCEANCB_Init", 2);
    EXPECT_FALSE(card.Initialize());
    EXPECT_EQ(card.ErrorText(0).value_or(""), "VCE-PRO device is already in-use.");
    SimFaults::Arm("VCEANCB_Init", 11);
    EXPECT_FALSE(card.Initialize());
    EXPECT_EQ(card.ErrorText(0).value_or(""), "VCE-PRO device is already in-use.");
}

namespace {
// FakePanel counts BringToFront calls and records CloseWithCard. It deletes itself in
// CloseWithCard, so nothing else in this test frees it.
struct FakePanel final : IVceProPanel {
    int* fronts;
    bool* closed;
    FakePanel(int* f, bool* c) : fronts(f), closed(c) {}
    void BringToFront() override { ++*fronts; }
    void CloseWithCard() override {
        *closed = true;
        delete this;
    }
};
} // namespace

TEST_F(VideoTest, VceProPanelOpensOnceAndClosesWithTheCard) {
    int opened = 0, fronts = 0;
    bool closed = false;
    VceProPanelValues seen;
    auto ui = std::make_unique<TestVideoUi>();
    // The factory sees the values the card opens its panel with. Only the first Configure calls
    // it; the second brings the open panel to the front.
    ui->vceProPanel = [&](const VceProPanelValues& values) {
        ++opened;
        seen = values;
        return new FakePanel(&fronts, &closed);
    };
    Profile::WriteInt("VCE-PRO", "SignalType", 1);
    Profile::WriteInt("VCE-PRO", "InputChannel", 1);
    {
        CVceProCard card(ReadCardSettings());
        ASSERT_TRUE(card.Initialize());
        EXPECT_TRUE(card.Configure(nullptr, nullptr));
        EXPECT_TRUE(card.Configure(nullptr, nullptr));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(fronts, 1);
        EXPECT_EQ(seen.brightness, 128);
        EXPECT_EQ(seen.contrast, 64);
        EXPECT_EQ(seen.signalType, 1);
        EXPECT_EQ(seen.channel, 1);
        card.Close();
    }
    // Once Close and the card's destructor have run at the end of the block, the panel has been
    // closed along with the card.
    EXPECT_TRUE(closed);
    // With ui gone, Configure on a new card still returns true and keeps no panel.
    ui.reset();
    CVceProCard card;
    EXPECT_TRUE(card.Configure(nullptr, nullptr)); // no panel to show: still true
    EXPECT_EQ(card.Panel(), nullptr);
}
