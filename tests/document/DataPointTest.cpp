/*
 * Checks the stored data record and the loader that queues records. RecordBytes and
 * OlderRecordBytes build the 41-byte and 33-byte forms, and DataRecord::Decode reads one record
 * and returns the bytes it consumed, or 0. MendRecord and IsSound decide whether a direction can
 * be wrapped into 0..360 or the record must be dropped. Further tests fix how CDataPoint copies
 * and compares, how the below-resolution flag rides in the alpha count, and how CDataLoader reads
 * a file through its archive and hands points from one thread to another in order.
 */
#include "DocTestUtil.h"
#include "TestProfile.h"

#include "document/DataLoader.h"
#include "document/VnlFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

using namespace doctest;

TEST(DataRecord, IsFortyOneLittleEndianBytesWithDirectionBeforeVelocity) {
    // A time whose bytes are all distinct makes the byte order visible: at offsets 4..11 it
    // appears reversed.
    CDataPoint p = Point(0x0102030405060708LL, 246.6, 126.0, 12, 'K');
    p.alphaCount = 40;
    p.betaCount = -2;
    const QByteArray b = RecordBytes(p);
    ASSERT_EQ(b.size(), 41);
    EXPECT_EQ(b.left(4), QByteArray::fromHex("0a000080"));
    EXPECT_EQ(b.mid(4, 8), QByteArray::fromHex("0807060504030201"));
    double d = 0, v = 0;
    // The doubles are copied out with memcpy because offsets 12 and 20 need not be aligned for a
    // double.
    std::memcpy(&d, b.constData() + 12, 8);
    std::memcpy(&v, b.constData() + 20, 8);
    EXPECT_EQ(d, 246.6);
    EXPECT_EQ(v, 126.0);
    // The counts follow at 28, 32 and 36 in little-endian two's complement: 40 is 0x28, -2 is
    // feffffff and 12 is 0x0c. The marker byte comes last at 40.
    EXPECT_EQ(b.mid(28, 4), QByteArray::fromHex("28000000"));
    EXPECT_EQ(b.mid(32, 4), QByteArray::fromHex("feffffff"));
    EXPECT_EQ(b.mid(36, 4), QByteArray::fromHex("0c000000"));
    EXPECT_EQ(b.at(40), 'K');
}

TEST(DataRecord, DecodesBothFormsAndStopsAtACutShortRecord) {
    const CDataPoint current = Point(1490191533, 12.5, 3.25, 7, 'B');
    const CDataPoint older = Point(-5, 359.0, 0.5, 3); // a negative 32-bit time sign-extends
    // The layout is a 41-byte record, a 33-byte older record, then another 41-byte record, so the
    // older one starts at 41 and the last at 74.
    const QByteArray bytes = RecordBytes(current) + OlderRecordBytes(older) + RecordBytes(current);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    EXPECT_EQ(OlderRecordBytes(older).size(), 33);

    CDataPoint a, b, c;
    ASSERT_EQ(DataRecord::Decode(data, std::size_t(bytes.size()), a), 41u);
    ASSERT_EQ(DataRecord::Decode(data + 41, std::size_t(bytes.size()) - 41, b), 33u);
    // Only 40 of the last record's 41 bytes are offered, and Decode returns 0 to say that nothing
    // was read.
    ASSERT_EQ(DataRecord::Decode(data + 74, 40, c), 0u); // one byte short
    EXPECT_TRUE(a.SameRecord(current));
    EXPECT_TRUE(b.SameRecord(older));
    // The older form's 32-bit time is read back as -5, not as a large positive value.
    EXPECT_EQ(b.time, -5);
}

// A direction is an angle: what lies outside 0..360 is wrapped into it, and a number that
// is not finite cannot be mended.
TEST(DataRecord, MendsDirectionsIntoZeroTo360AndDropsNumbersThatAreNotFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double direction, velocity;
        DataRecord::Mend mend;
        double mended;
    } cases[] = {
        {0.0, 1.0, DataRecord::Mend::Kept, 0.0},
        {360.0, 1.0, DataRecord::Mend::Kept, 360.0},
        {-10.0, 1.0, DataRecord::Mend::Wrapped, 350.0},
        {400.0, 1.0, DataRecord::Mend::Wrapped, 40.0},
        {-720.0, 1.0, DataRecord::Mend::Wrapped, 0.0},
        {-1e-300, 1.0, DataRecord::Mend::Wrapped, 360.0},
        {nan, 1.0, DataRecord::Mend::Dropped, 0.0},
        {inf, 1.0, DataRecord::Mend::Dropped, 0.0},
        {10.0, -inf, DataRecord::Mend::Dropped, 0.0},
        {10.0, nan, DataRecord::Mend::Dropped, 0.0},
    };
    // IsSound is true only for the cases MendRecord keeps. Wrapped cases land in 0..360: -10
    // becomes 350, 400 becomes 40, and -720 becomes 0. -1e-300 becomes 360 because -1e-300 + 360
    // rounds to 360.
    for (const auto& c : cases) {
        CDataPoint p = Point(5, c.direction, c.velocity, 7, 'C');
        const CDataPoint before = p;
        EXPECT_EQ(DataRecord::IsSound(p), c.mend == DataRecord::Mend::Kept) << c.direction;
        ASSERT_EQ(DataRecord::MendRecord(p), c.mend) << c.direction << " " << c.velocity;
        // A dropped record has no mended value to check.
        if (c.mend == DataRecord::Mend::Dropped)
            continue;
        EXPECT_EQ(p.direction, c.mended) << c.direction;
        EXPECT_TRUE(DataRecord::IsSound(p));
        // Putting the original direction back and then comparing proves that mending touched only
        // the direction.
        p.direction = before.direction; // nothing else changed
        EXPECT_TRUE(p.SameRecord(before));
    }
    // 1e200 is finite: some angle, but inside the range.
    CDataPoint huge = Point(5, 1e200, 1.0);
    // MendRecord reports it as Wrapped, and IsSound then accepts the result.
    EXPECT_EQ(DataRecord::MendRecord(huge), DataRecord::Mend::Wrapped);
    EXPECT_TRUE(DataRecord::IsSound(huge));
}

// A copy is the whole point, the auxiliary count too (a synthetic point stays one on its way
// to the views); only the record, which does not hold that count, ignores it.
TEST(DataPoint, CopiesEveryFieldAndTheRecordIgnoresTheAuxiliaryCount) {
    CDataPoint p = Point(99, 1, 2, 3, 'Z');
    // auxCount and the flag are set apart from Point so the copy can be checked for both.
    p.auxCount = 1000;
    p.belowResolution = true;
    const CDataPoint copy(p);
    CDataPoint assigned;
    assigned = p;
    // Both the copy constructor and assignment must carry the auxiliary count and the flag.
    for (const CDataPoint* c : {&copy, static_cast<const CDataPoint*>(&assigned)}) {
        EXPECT_TRUE(c->SameRecord(p));
        EXPECT_EQ(c->auxCount, 1000);
        EXPECT_TRUE(c->belowResolution);
    }
    CDataPoint other = p;
    other.auxCount = 1;
    // The points differ only in auxCount and still compare equal, so SameRecord ignores that
    // count.
    EXPECT_TRUE(other.SameRecord(p));
    EXPECT_EQ(CDataPoint().time, 0);
}

// A point below resolution keeps its record's size and layout: the flag is one bit of the
// alpha count, which a reader that does not know it reads as a large count.
TEST(DataRecord, BelowResolutionIsABitOfTheStoredAlphaCount) {
    CDataPoint p = Point(1490191533, 12.5, 3.25, 7, 'B');
    p.alphaCount = 40;
    const QByteArray plain = RecordBytes(p);
    p.belowResolution = true;
    const QByteArray flagged = RecordBytes(p);
    ASSERT_EQ(flagged.size(), 41);
    // Setting the flag changes only the top byte of the alpha count. Every other byte of the
    // record matches the unflagged form.
    EXPECT_EQ(flagged.mid(28, 4), QByteArray::fromHex("28000040"));
    EXPECT_EQ(flagged.left(28), plain.left(28));
    EXPECT_EQ(flagged.mid(32), plain.mid(32));

    CDataPoint back;
    const auto* data = reinterpret_cast<const unsigned char*>(flagged.constData());
    // Decoding splits the stored count back into the flag and the count 40.
    ASSERT_EQ(DataRecord::Decode(data, 41, back), 41u);
    EXPECT_TRUE(back.belowResolution);
    EXPECT_EQ(back.alphaCount, 40);
    EXPECT_TRUE(back.SameRecord(p));
    EXPECT_TRUE(CDataPoint(back).belowResolution) << "copies keep the flag";

    // A negative count (no count of ours) never reads as flagged.
    p.belowResolution = false;
    // -2 has every high bit set, the flag bit included, so this checks that a negative count is
    // not read as flagged.
    p.alphaCount = -2;
    const QByteArray negative = RecordBytes(p);
    ASSERT_EQ(
        DataRecord::Decode(reinterpret_cast<const unsigned char*>(negative.constData()), 41, back),
        41u);
    EXPECT_FALSE(back.belowResolution);
    EXPECT_EQ(back.alphaCount, -2);
}

// A file of mixed forms ending in the middle of a record reads every complete record.
TEST(DataLoader, ReadsMixedFormsToTheEndAndDropsACutShortRecord) {
    const QString path = TestScratchDir() + "/mixed.vnl";
    const std::vector<CDataPoint> pts = Points(4);
    // The file holds a header, then new, older and new records, then the first 30 bytes of a
    // fourth record.
    QByteArray bytes = VnlFormat::EncodeHeader(SampleWell()) + RecordBytes(pts[0]) +
                       OlderRecordBytes(pts[1]) + RecordBytes(pts[2]) +
                       RecordBytes(pts[3]).left(30);
    ASSERT_TRUE(WriteAll(path, bytes));

    CDataLoader loader;
    ASSERT_TRUE(loader.Open(path));
    EXPECT_TRUE(loader.IsOpen());
    const ResultWith<WellHeader> h = loader.GetArchive()->ReadHeader();
    ASSERT_TRUE(h.result.ok) << qPrintable(h.result.message);
    EXPECT_EQ(h.value, SampleWell());
    CDataPoint p;
    // Reading stops at the first status other than Ok, and the cut-short fourth record never
    // yields Ok.
    while (loader.GetArchive()->ReadRecord(p) == VnlReader::Status::Ok)
        loader.Add(p);
    // The queued points outlive Close, so the count below is still 3.
    loader.Close();
    EXPECT_FALSE(loader.IsOpen());
    ASSERT_EQ(loader.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // RemoveHead hands out points first in, first out, with ownership, and returns null once
        // the queue is empty.
        const std::unique_ptr<CDataPoint> head = loader.RemoveHead();
        ASSERT_TRUE(head);
        EXPECT_TRUE(head->SameRecord(pts[std::size_t(i)])) << i;
    }
    EXPECT_EQ(loader.RemoveHead(), nullptr);
}

TEST(DataLoader, OpenFailsOnMissingFilesAndFolders) {
    CDataLoader loader;
    EXPECT_FALSE(loader.Open(TestScratchDir() + "/missing.vnl"));
    EXPECT_FALSE(loader.IsOpen());
    // A folder path also fails, with a message that mentions a folder, and no archive is left
    // behind.
    EXPECT_FALSE(loader.Open(TestScratchDir()));
    EXPECT_TRUE(loader.ErrorString().contains("folder"));
    EXPECT_EQ(loader.GetArchive(), nullptr);
}

TEST(DataLoader, OneThreadFillsWhileAnotherEmptiesInOrder) {
    CDataLoader loader;
    constexpr int kCount = 20000;
    // The producer adds 20000 points while this thread takes them, so Add and RemoveHead run at
    // the same time.
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            loader.Add(Point(i, 0, 0));
    });
    int next = 0;
    while (next < kCount) {
        // RemoveHead returns null while the producer is behind, so the loop polls until every time
        // from 0 to 19999 has arrived in order.
        if (std::unique_ptr<CDataPoint> p = loader.RemoveHead()) {
            ASSERT_EQ(p->time, next);
            ++next;
        }
    }
    // Join before checking the count, so no Add is still pending.
    producer.join();
    EXPECT_EQ(loader.GetCount(), 0);
}
