#include "document/VnlFormat.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Windows-1252 between 0x80 and 0x9F; the five unassigned bytes keep their own code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The longest text the reader accepts. Texts come from a dialog limited to 64 characters;
// the cap keeps a damaged length from making us allocate gigabytes.
constexpr std::uint32_t kMaxTextBytes = 1u << 20;

void AppendLE(QByteArray& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendCountedString(QByteArray& out, const QByteArray& text) {
    const auto n = static_cast<std::uint64_t>(text.size());
    if (n < 0xFF) {
        AppendLE(out, n, 1);
    } else if (n < 0xFFFE) {
        AppendLE(out, 0xFF, 1);
        AppendLE(out, n, 2);
    } else {
        AppendLE(out, 0xFF, 1);
        AppendLE(out, 0xFFFF, 2);
        AppendLE(out, n, 4);
    }
    out.append(text);
}

QString PadTo64(const QString& text) {
    return text.size() >= VnlFormat::kPaddedLength
               ? text
               : text + QString(VnlFormat::kPaddedLength - text.size(), QLatin1Char(' '));
}

bool HasControlCharacters(const QString& text) {
    return !VnlFormat::IsHeaderText(text);
}
} // namespace

namespace VnlFormat {

bool IsHeaderText(const QString& text) {
    for (QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QByteArray ToFileText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QString FromFileText(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

QByteArray EncodeHeader(const WellHeader& header) {
    QByteArray out;
    out.reserve(kDialogHeaderSize);
    AppendCountedString(out, ToFileText(PadTo64(header.wellName)));
    AppendCountedString(out, ToFileText(PadTo64(header.date)));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &header.declination, 8);
    AppendLE(out, bits, 8);
    AppendCountedString(out, ToFileText(PadTo64(header.depth)));
    return out;
}

QString TrimTrailingSpaces(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

} // namespace VnlFormat

VnlReader::VnlReader(QIODevice& device, std::size_t bufferSize)
    : m_device(device), m_buffer(std::max<std::size_t>(bufferSize, 64)) {
    if (!device.isSequential())
        m_deviceSize = device.size() - device.pos();
}

std::int64_t VnlReader::Remaining() const {
    return m_deviceSize < 0 ? -1 : m_deviceSize - m_consumed;
}

bool VnlReader::Fill(std::size_t wanted) {
    if (m_end - m_begin >= wanted)
        return true;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    while (m_end < wanted && !m_failed) {
        const qint64 got = m_device.read(reinterpret_cast<char*>(m_buffer.data() + m_end),
                                         qint64(m_buffer.size() - m_end));
        if (got < 0) {
            m_failed = true;
            m_error = m_device.errorString();
            break;
        }
        if (got == 0)
            break; // end of the file
        m_end += std::size_t(got);
    }
    return m_end - m_begin >= wanted;
}

std::size_t VnlReader::ReadRaw(void* to, std::size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    std::size_t done = 0;
    while (done < n) {
        if (m_begin == m_end && !Fill(1))
            break;
        const std::size_t take = std::min(n - done, m_end - m_begin);
        std::memcpy(out + done, m_buffer.data() + m_begin, take);
        m_begin += take;
        done += take;
    }
    m_consumed += std::int64_t(done);
    return done;
}

bool VnlReader::ReadLength(std::uint32_t& length, bool& wide, bool allowWide) {
    unsigned char b = 0;
    if (ReadRaw(&b, 1) != 1)
        return false;
    if (b < 0xFF) {
        length = b;
        return true;
    }
    unsigned char w[2];
    if (ReadRaw(w, 2) != 2)
        return false;
    const std::uint32_t word = w[0] | (std::uint32_t(w[1]) << 8);
    if (word == 0xFFFE) {
        // A string of 16-bit characters; its own length follows in the same scheme.
        if (!allowWide)
            return false;
        wide = true;
        return ReadLength(length, wide, false);
    }
    if (word < 0xFFFF) {
        length = word;
        return true;
    }
    unsigned char d[4];
    if (ReadRaw(d, 4) != 4)
        return false;
    length = d[0] | (std::uint32_t(d[1]) << 8) | (std::uint32_t(d[2]) << 16) |
             (std::uint32_t(d[3]) << 24);
    return true;
}

bool VnlReader::ReadCountedString(QString& text, const char* what, QString* why) {
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = m_failed ? m_error : reason;
        return false;
    };
    std::uint32_t length = 0;
    bool wide = false;
    if (!ReadLength(length, wide, true))
        return fail(QStringLiteral("the %1 is cut short").arg(QLatin1String(what)));
    const std::uint64_t bytes = std::uint64_t(length) * (wide ? 2 : 1);
    const std::int64_t remaining = Remaining();
    if (bytes > kMaxTextBytes || (remaining >= 0 && std::int64_t(bytes) > remaining))
        return fail(
            QStringLiteral("the %1 runs past the end of the file").arg(QLatin1String(what)));
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (ReadRaw(raw.data(), std::size_t(bytes)) != bytes)
        return fail(QStringLiteral("the %1 is cut short").arg(QLatin1String(what)));
    if (wide) {
        // Stored as UTF-16LE; kept as text and written back in the 8-bit code page.
        QString s(qsizetype(length), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < length; ++i) {
            const auto lo = static_cast<unsigned char>(raw[qsizetype(2 * i)]);
            const auto hi = static_cast<unsigned char>(raw[qsizetype(2 * i + 1)]);
            s[qsizetype(i)] = QChar(char16_t(lo | (hi << 8)));
        }
        text = s;
    } else {
        text = VnlFormat::FromFileText(raw);
    }
    text = VnlFormat::TrimTrailingSpaces(text);
    if (HasControlCharacters(text))
        return fail(QStringLiteral("the %1 is not text").arg(QLatin1String(what)));
    return true;
}

ResultWith<WellHeader> VnlReader::ReadHeader() {
    using Outcome = ResultWith<WellHeader>;
    WellHeader h;
    QString why;
    if (!ReadCountedString(h.wellName, "well name", &why) ||
        !ReadCountedString(h.date, "date", &why))
        return Outcome::Failure(Result::Failure(why));
    unsigned char d[8];
    if (ReadRaw(d, 8) != 8)
        return Outcome::Failure(Result::Failure(
            m_failed ? m_error : QStringLiteral("the magnetic declination is cut short")));
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t(d[i]) << (8 * i);
    std::memcpy(&h.declination, &bits, 8);
    if (!std::isfinite(h.declination) || std::fabs(h.declination) > VnlFormat::kDeclinationLimit)
        return Outcome::Failure(
            Result::Failure(QStringLiteral("the magnetic declination is not a valid number")));
    if (!ReadCountedString(h.depth, "depth", &why))
        return Outcome::Failure(Result::Failure(why));
    return Outcome::Success(h);
}

// A record of zeros: what a file holds where a block was never written. No writer of ours
// makes one (a record begins with its time marker), and as a record of the older form it
// would read as a point of 1970 without direction or speed.
bool VnlReader::ZeroRecordAhead() {
    const std::size_t n = std::min(m_end - m_begin, DataRecord::kSize);
    if (n < DataRecord::kOlderSize)
        return false;
    const unsigned char* p = m_buffer.data() + m_begin;
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

// At a record of zeros: End when only zeros follow to the end of the file (the position stays
// where they begin, so they count as the bytes after the last record), else Damaged.
VnlReader::Status VnlReader::SkipZeros() {
    const std::int64_t start = m_consumed;
    while (Fill(1)) {
        const unsigned char* p = m_buffer.data() + m_begin;
        const unsigned char* end = m_buffer.data() + m_end;
        const unsigned char* data = std::find_if(p, end, [](unsigned char b) { return b != 0; });
        m_consumed += data - p;
        m_begin += std::size_t(data - p);
        if (data != end) {
            m_error = QStringLiteral("%1 bytes of zeros at byte %2, where a record belongs")
                          .arg(m_consumed - start)
                          .arg(start);
            return Status::Damaged;
        }
    }
    if (m_failed)
        return Status::Error;
    m_consumed = start;
    return Status::End;
}

// A record of the current form whose time marker lost a byte reads as one of the older form,
// and every record after it would be read out of step, as values that were never logged.
// A true record of the older form (the two forms may be mixed in one file) is followed by
// the next record where it ends; the damaged one by the next record's marker where a record
// of the current form ends, or by the end of the file there.
bool VnlReader::LostMarkerAhead() const {
    const std::size_t available = m_end - m_begin;
    if (available < DataRecord::kSize)
        return false;
    const unsigned char* p = m_buffer.data() + m_begin;
    const auto markerAt = [&](std::size_t at) {
        if (at + 4 > available)
            return false;
        const std::uint32_t v = std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 |
                                std::uint32_t(p[at + 2]) << 16 | std::uint32_t(p[at + 3]) << 24;
        return v == DataRecord::kTimeMarker;
    };
    if (markerAt(DataRecord::kOlderSize))
        return false;
    return markerAt(DataRecord::kSize) || (available == DataRecord::kSize && !m_failed);
}

VnlReader::Status VnlReader::ReadRecord(CDataPoint& point) {
    // A record and the start of the next: enough to tell a record of the older form from one
    // whose marker is damaged.
    Fill(DataRecord::kSize + 4);
    if (ZeroRecordAhead())
        return SkipZeros();
    const std::size_t used = DataRecord::Decode(m_buffer.data() + m_begin, m_end - m_begin, point);
    if (used == 0)
        return m_failed ? Status::Error : Status::End;
    if (used != DataRecord::kSize && LostMarkerAhead()) {
        m_error = QStringLiteral("the record at byte %1 has lost its time marker").arg(m_consumed);
        return Status::Damaged;
    }
    m_begin += used;
    m_consumed += std::int64_t(used);
    return Status::Ok;
}
