#include "document/LogText.h"

#include "document/CivilTime.h"
#include "framework/FileWrite.h"
#include "framework/OutputGuard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

namespace {

using CivilTime::CivilFromDays;
using CivilTime::DaysFromCivil;
using CivilTime::FloorDiv;
using CivilTime::LocalOffset;

// The export's own form, "MM-DD-YYYY hh:mm:ss", read without the date parser: the parser
// asks the system for the local zone (and the system looks at its zone file) several times per
// line. Away from a change of daylight saving the zone's offset is the same a day before and
// after; near one, nothing is returned and the system decides as for any other form.
std::optional<std::int64_t> ExportFormLocalTime(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    static constexpr char kForm[] = "00-00-0000 00:00:00";
    if (s.size() != sizeof kForm - 1)
        return std::nullopt;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (kForm[i] == '0' ? !digit : s[i] != kForm[i])
            return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    const int month = number(0, 2), day = number(3, 2), year = number(6, 4);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 1 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t civil =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    const std::int64_t offset = LocalOffset(civil - 86400);
    if (LocalOffset(civil + 86400) != offset || LocalOffset(civil - offset) != offset)
        return std::nullopt;
    return civil - offset;
}

void AppendPadded(std::string& out, std::int64_t value, int width) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const int len = int(r.ptr - buf);
    if (value >= 0)
        out.append(std::size_t(std::max(0, width - len)), '0');
    out.append(buf, r.ptr);
}

// printf's "%6.1f" in the C locale.
void AppendFixed1(std::string& out, double value) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    const std::size_t len = r.ec == std::errc() ? std::size_t(r.ptr - buf) : 0;
    if (len < 6)
        out.append(6 - len, ' ');
    out.append(buf, len);
}

std::string_view SkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    s.remove_prefix(i);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    return s;
}

// atof in the C locale: leading blanks, then as much of a number as there is. Unlike atof,
// no number at all, and a number that is not finite (nan, inf, 1e999), give nothing.
std::optional<double> ParseLeadingDouble(std::string_view s) {
    s = SkipBlanks(s);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// atoi in the C locale; values beyond 32 bits are held at the nearest limit; no number at
// all gives nothing.
std::optional<std::int32_t> ParseLeadingInt(std::string_view s) {
    s = SkipBlanks(s);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return (!s.empty() && s[0] == '-') ? INT32_MIN : INT32_MAX;
    if (r.ec != std::errc())
        return std::nullopt;
    return std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Splits at commas; a field that begins with a double quote runs to its closing quote, so a
// date like "Dec 13, 2026 10:00:00" stays one field. Empty fields do not count.
int SplitFields(std::string_view line, std::string_view* fields, int wanted) {
    int count = 0;
    std::size_t at = 0;
    while (at <= line.size() && count < wanted) {
        std::size_t end = at;
        if (end < line.size() && line[end] == '"') {
            const std::size_t close = line.find('"', end + 1);
            end = close == std::string_view::npos ? line.size() : close + 1;
        }
        std::size_t comma = line.find(',', end);
        if (comma == std::string_view::npos)
            comma = line.size();
        if (comma > at)
            fields[count++] = line.substr(at, comma - at);
        at = comma + 1;
    }
    return count;
}

// A field without its enclosing double quotes (the first and the last character).
std::string_view Unquoted(std::string_view field) {
    if (!field.empty() && field.front() == '"') {
        field.remove_prefix(1);
        if (!field.empty())
            field.remove_suffix(1);
    }
    return field;
}

bool IsBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

QStringList DateTimeFormats() {
    QStringList formats = {QStringLiteral("MM-dd-yyyy HH:mm:ss"), QStringLiteral("M-d-yyyy H:m:s"),
                           QStringLiteral("M/d/yyyy H:m:s"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                           QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("M-d-yyyy H:m"),
                           QStringLiteral("M/d/yyyy H:m"), QStringLiteral("M-d-yyyy"),
                           QStringLiteral("M/d/yyyy"),
                           // The date a new document proposes ("%b %d, %Y"), with a time.
                           QStringLiteral("MMM d, yyyy H:m:s"), QStringLiteral("MMM d, yyyy H:m"),
                           QStringLiteral("MMM d, yyyy")};
    return formats;
}

QDateTime TryLocale(const QLocale& locale, const QString& text) {
    for (QLocale::FormatType dateType : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QString date = locale.dateFormat(dateType);
        if (!date.contains(QLatin1String("yyyy")))
            date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        for (const QString& time :
             {locale.timeFormat(QLocale::LongFormat), locale.timeFormat(QLocale::ShortFormat),
              QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"), QString()}) {
            const QString format = time.isEmpty() ? date : date + QLatin1Char(' ') + time;
            const QDateTime dt = locale.toDateTime(text, format);
            if (dt.isValid())
                return dt;
        }
    }
    return {};
}

} // namespace

namespace LogText {

LocalTime::Parts LocalTime::Convert(std::int64_t time) {
    // A damaged record's time may lie anywhere in 64 bits; far beyond any calendar it is held
    // where adding the zone's offset cannot overflow (the year shown is absurd either way).
    constexpr std::int64_t kFarthest = std::numeric_limits<std::int64_t>::max() / 4;
    time = std::clamp(time, -kFarthest, kFarthest);
    // Zones change their offset on whole quarters of an hour; when both ends of a quarter
    // have the same offset, every moment inside it has it too.
    const std::int64_t bucket = FloorDiv(time, 900);
    if (bucket != m_bucket) {
        m_bucket = bucket;
        m_offset = LocalOffset(bucket * 900);
        m_bucketUniform = LocalOffset(bucket * 900 + 899) == m_offset;
    }
    const std::int64_t offset = m_bucketUniform ? m_offset : LocalOffset(time);
    const std::int64_t local = time + offset;
    const std::int64_t days = FloorDiv(local, 86400);
    const std::int64_t secs = local - days * 86400;
    Parts p;
    CivilFromDays(days, p.year, p.month, p.day);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return p;
}

void AppendExportLine(std::string& out, const CDataPoint& point, LocalTime& local) {
    const LocalTime::Parts t = local.Convert(point.time);
    // "MM-DD-YYYY hh:mm:ss" in quotes.
    const struct {
        std::int64_t value;
        int width;
        char before;
    } parts[] = {{t.month, 2, '"'}, {t.day, 2, '-'},    {t.year, 4, '-'},
                 {t.hour, 2, ' '},  {t.minute, 2, ':'}, {t.second, 2, ':'}};
    for (const auto& part : parts) {
        out += part.before;
        AppendPadded(out, part.value, part.width);
    }
    out += "\",";
    AppendFixed1(out, point.direction);
    out += ',';
    AppendFixed1(out, point.velocity);
    out += ',';
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, point.particleCount);
    out.append(buf, r.ptr);
    out += "\r\n";
}

std::optional<std::int64_t> ParseLocalDateTime(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime dt;
    for (const QString& format : DateTimeFormats()) {
        dt = QLocale::c().toDateTime(text, format);
        if (dt.isValid())
            break;
    }
    if (!dt.isValid())
        dt = TryLocale(QLocale(), text);
    if (!dt.isValid())
        dt = TryLocale(QLocale::c(), text); // "Mar 22, 2017 14:05:33" and the like
    // "12-13--2026" reads as the year -2026: a sign is no part of a date.
    if (!dt.isValid() || dt.date().year() < 1)
        return std::nullopt;
    // The text is a local time; the system decides about daylight saving.
    const QDateTime local(dt.date(), dt.time(), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

LineVerdict ParseImportLine(std::string_view line, CDataPoint& point) {
    if (IsBlankLine(line))
        return LineVerdict::Blank;
    if (line.size() < 10 || line.size() > 255)
        return LineVerdict::WrongLength;
    std::string_view fields[4];
    if (SplitFields(line, fields, 4) < 4)
        return LineVerdict::TooFewFields;
    const std::string_view when = Unquoted(fields[0]);
    std::optional<std::int64_t> time = ExportFormLocalTime(when);
    if (!time)
        time = ParseLocalDateTime(QString::fromLatin1(when.data(), qsizetype(when.size())));
    if (!time)
        return LineVerdict::NoDate;
    const std::optional<double> direction = ParseLeadingDouble(Unquoted(fields[1]));
    const std::optional<double> velocity = ParseLeadingDouble(Unquoted(fields[2]));
    const std::optional<std::int32_t> n = ParseLeadingInt(Unquoted(fields[3]));
    if (!direction || !velocity || !n)
        return LineVerdict::NotANumber;
    point = CDataPoint();
    point.time = *time;
    point.direction = *direction;
    point.velocity = *velocity;
    point.alphaCount = point.betaCount = point.particleCount = *n;
    point.auxCount = 0;
    point.marker = 0;
    // A direction outside 0..360 would make every reader take the well for the older layout.
    if (!DataRecord::IsSound(point))
        return LineVerdict::DirectionRange;
    // The alpha count shares its word with the below-resolution flag: a count that reaches
    // the flag's bit would read back as another count, below resolution.
    if (*n >= DataRecord::kBelowResolutionBit)
        return LineVerdict::CountRange;
    if (*velocity < 0.0 || *n < 0)
        return LineVerdict::Negative;
    return LineVerdict::Used;
}

void SkippedLines::Add(LineVerdict why, std::int64_t lineNumber) {
    const auto i = std::size_t(why);
    if (why == LineVerdict::Used || why == LineVerdict::Blank)
        return;
    if (count[i]++ == 0)
        firstLine[i] = lineNumber;
}

std::int64_t SkippedLines::Total() const {
    std::int64_t total = 0;
    for (std::int64_t n : count)
        total += n;
    return total;
}

QString SkippedLines::Message() const {
    static const char* const kWhy[kLineVerdicts] = {
        "",
        "",
        "of the wrong length",
        "with fewer than 4 fields",
        "without a readable date",
        "with a direction, velocity or count that is not a finite number",
        "with a direction outside 0 to 360",
        "with a particle count of 1073741824 or more",
        "with a negative velocity or count"};
    const std::int64_t total = Total();
    if (total == 0)
        return {};
    QStringList parts;
    for (int i = 0; i < kLineVerdicts; ++i) {
        if (count[i] == 0)
            continue;
        parts << QStringLiteral("%1 %2 (%3line %4)")
                     .arg(count[i])
                     .arg(QLatin1String(kWhy[i]))
                     .arg(count[i] > 1 ? QStringLiteral("first on ") : QString())
                     .arg(firstLine[i]);
    }
    return QStringLiteral("%1 %2 skipped: %3")
        .arg(total)
        .arg(total == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(parts.join(QStringLiteral(", ")));
}

Outcome ExportText(const QString& documentPath, const QString& outPath, const HeadText& head,
                   const RowText& row) {
    Outcome outcome;
    // Not the document, nor another well or a recording: the table is an output.
    if (const QString why = OutputGuard::Refusal(outPath, {documentPath}); !why.isEmpty()) {
        outcome.result = Result::Failure(VnlFile::CannotWrite(outPath, why));
        return outcome;
    }
    // A pipe, a device or a folder is never replaced by a regular file.
    if (Result r = VnlFile::CheckReplaceable(outPath); !r.ok) {
        outcome.result = r;
        return outcome;
    }
    QSaveFile out(outPath);
    out.setDirectWriteFallback(false);
    // Unbuffered: QSaveFile notices a failed write, not a failed flush of its buffer.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        outcome.result = Result::Failure(VnlFile::CannotWrite(outPath, out.errorString()));
        return outcome;
    }
    std::string text;
    text.reserve(1 << 17);
    if (head) {
        // The description comes first, read on its own before the records.
        const DocumentScan described = VnlFile::Scan(documentPath, false);
        if (!described.result.ok) {
            out.cancelWriting();
            outcome.result = described.result;
            return outcome;
        }
        head(text, described.header);
    }
    // The reason is kept when a write fails: commit() clears it, leaving "Unknown error".
    QString writeError;
    const auto write = [&] {
        if (writeError.isEmpty() && !FileWrite::WriteAll(out, text.data(), qint64(text.size())))
            writeError = out.errorString();
        text.clear();
    };
    const DocumentScan scan = VnlFile::Scan(documentPath, true, [&](const CDataPoint& p) {
        row(text, p);
        ++outcome.count;
        if (text.size() >= (1 << 16))
            write();
    });
    if (const Result usable = VnlFile::RecordsUsable(scan, documentPath); !usable.ok) {
        out.cancelWriting();
        outcome.result = usable;
        outcome.count = 0;
        return outcome;
    }
    write();
    if (!writeError.isEmpty() || !out.commit()) {
        outcome.result = Result::Failure(
            VnlFile::CannotWrite(outPath, writeError.isEmpty() ? out.errorString() : writeError));
        outcome.count = 0;
    }
    return outcome;
}

Outcome ExportLog(const QString& documentPath, const QString& outPath) {
    LocalTime local;
    return ExportText(
        documentPath, outPath, nullptr,
        [&local](std::string& text, const CDataPoint& p) { AppendExportLine(text, p, local); });
}

Outcome ImportLog(const QString& inPath, const QString& documentPath) {
    Outcome outcome;
    QFile in;
    if (Result r = VnlFile::OpenForReading(inPath, in); !r.ok) {
        outcome.result = r;
        return outcome;
    }
    if (OutputGuard::SameFile(inPath, documentPath)) {
        outcome.result = Result::Failure(
            VnlFile::CannotRead(inPath, QStringLiteral("It is the document file itself.")));
        return outcome;
    }
    VnlFile::Appender appender(documentPath);
    if (Result r = appender.Open(); !r.ok) {
        outcome.result = r;
        return outcome;
    }
    outcome.cutShortBytes = appender.DroppedBytes();
    // Lines are collected up to a little more than the longest acceptable one; a longer
    // line is skipped without being kept, however long it is.
    constexpr std::size_t kKeep = 258;
    std::string line;
    bool overlong = false;
    std::int64_t lineNumber = 0;
    const auto finishLine = [&]() -> bool {
        ++lineNumber;
        std::string_view view(line);
        while (!view.empty() && view.back() == '\r')
            view.remove_suffix(1);
        CDataPoint point;
        const LineVerdict verdict =
            overlong ? LineVerdict::WrongLength : ParseImportLine(view, point);
        line.clear();
        overlong = false;
        if (verdict != LineVerdict::Used) {
            outcome.skipped.Add(verdict, lineNumber);
            return true;
        }
        const DataRecord::Bytes record = DataRecord::Encode(point);
        Result r = appender.Append(reinterpret_cast<const char*>(record.data()), record.size());
        if (!r.ok) {
            outcome.result = r;
            return false;
        }
        ++outcome.count;
        return true;
    };
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    bool first = true;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            outcome.result = Result::Failure(VnlFile::CannotRead(inPath, in.errorString()));
            return outcome;
        }
        if (n == 0)
            break;
        qint64 i = 0;
        // A text saved as UTF-8 by some editors begins with a byte-order mark: it belongs to
        // no line.
        if (first && n >= 3 && std::memcmp(chunk.constData(), "\xEF\xBB\xBF", 3) == 0)
            i = 3;
        first = false;
        for (; i < n; ++i) {
            const char c = chunk[qsizetype(i)];
            if (c == '\n') {
                if (!finishLine())
                    return outcome;
            } else if (line.size() < kKeep) {
                line += c;
            } else {
                overlong = true;
            }
        }
    }
    if (!line.empty() || overlong)
        finishLine();
    return outcome;
}

QString ExportedMessage(std::int64_t count, const QString& outPath) {
    return QStringLiteral("%1 Data Records Written to %2").arg(count).arg(outPath);
}

QString ImportedMessage(std::int64_t count) {
    return QStringLiteral("%1 Data Points Imported").arg(count);
}

} // namespace LogText
