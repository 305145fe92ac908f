#pragma once

#include "document/DataPoint.h"
#include "framework/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

// The description of a well at the head of every document file.
struct WellHeader {
    QString wellName;
    QString date;
    QString depth;
    double declination = 0.0; // degrees, west negative

    bool operator==(const WellHeader&) const = default;
};

namespace VnlFormat {
// The writer pads each text to this many characters, so a header written from the dialog is
// 203 bytes long.
inline constexpr int kPaddedLength = 64;
inline constexpr int kDialogHeaderSize = 3 * (1 + kPaddedLength) + 8;
inline constexpr double kDeclinationLimit = 360.0;

// Text <-> the 8-bit code page of the file (Windows-1252; a character it lacks becomes '?').
QByteArray ToFileText(const QString& text);
QString FromFileText(const QByteArray& bytes);

// The header bytes: counted strings padded with spaces to 64 characters.
QByteArray EncodeHeader(const WellHeader& header);
// A text the header may hold and the reader takes back: no control characters but the tab.
bool IsHeaderText(const QString& text);

// Removes trailing spaces (only the space character).
QString TrimTrailingSpaces(const QString& text);
} // namespace VnlFormat

// Reads a document file: the header, then records, through a buffer. A damaged header is
// refused with a reason; records end quietly at the end of the file, also in the middle of
// one.
class VnlReader {
public:
    // Damaged: a record of zeros with data after it (a file that was not written through, a
    // disk that lost a block), or a record whose time marker lost a byte (every byte after
    // it would be read out of step); the file needs re-generation. Zeros up to the end of the file
    // are no records either: they end the records as a record cut short does (End).
    enum class Status { Ok, End, Error, Damaged };

    // The device stays owned by the caller and must be open for reading.
    explicit VnlReader(QIODevice& device, std::size_t bufferSize = 1 << 16);

    // Reads and checks the header. On failure the message says what is wrong (in words for
    // the user).
    ResultWith<WellHeader> ReadHeader();
    // Reads one record of either form. End: the file ended (a record cut short is dropped).
    Status ReadRecord(CDataPoint& point);
    // The reason of the last Error or Damaged.
    QString ErrorString() const { return m_error; }
    // Bytes consumed so far (the header's size after ReadHeader).
    std::int64_t Position() const { return m_consumed; }

    // Reads up to n raw bytes; fewer only at the end of the file or on an error.
    std::size_t ReadRaw(void* to, std::size_t n);

private:
    bool Fill(std::size_t wanted);
    bool ReadCountedString(QString& text, const char* what, QString* why);
    bool ReadLength(std::uint32_t& length, bool& wide, bool allowWide);
    std::int64_t Remaining() const;
    bool ZeroRecordAhead();
    Status SkipZeros();
    bool LostMarkerAhead() const;

    QIODevice& m_device;
    std::vector<unsigned char> m_buffer;
    std::size_t m_begin = 0; // first unread byte in the buffer
    std::size_t m_end = 0;   // one past the last valid byte
    std::int64_t m_consumed = 0;
    std::int64_t m_deviceSize = -1; // -1 when the device has no size (a pipe)
    bool m_failed = false;
    QString m_error;
};
