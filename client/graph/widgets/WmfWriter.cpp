/*
 * Turns QPainter calls into the records of a placeable 16-bit Windows metafile held in memory.
 * WmfWriter is the paint device: it reports a fixed pixel size at 96 dpi and hands out a
 * WmfEngine. The engine flattens paths to polygons through the current transform and creates pen,
 * brush and font objects only when a draw call needs them. It appends each record as little-endian
 * bytes and tracks object slots so that select and delete records name the right index. Data()
 * puts the placeable and metafile headers in front, and those need the record total, so the file
 * is complete only after end() has written the end-of-file record.
 */
#include "graph/widgets/WmfWriter.h"

#include <QFile>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Device pixels per inch; also the placeable header's units per inch and the base for converting
// points and millimetres.
constexpr int kDpi = 96;

// Record functions of the metafile.
namespace Fn {
constexpr std::uint16_t Eof = 0x0000;
constexpr std::uint16_t SetBkMode = 0x0102;
constexpr std::uint16_t SetPolyFillMode = 0x0106;
constexpr std::uint16_t SetTextAlign = 0x012E;
constexpr std::uint16_t SelectObject = 0x012D;
constexpr std::uint16_t DeleteObject = 0x01F0;
constexpr std::uint16_t SetTextColor = 0x0209;
constexpr std::uint16_t SetWindowOrg = 0x020B;
constexpr std::uint16_t SetWindowExt = 0x020C;
constexpr std::uint16_t CreatePen = 0x02FA;
constexpr std::uint16_t CreateFont = 0x02FB;
constexpr std::uint16_t CreateBrush = 0x02FC;
constexpr std::uint16_t Polygon = 0x0324;
constexpr std::uint16_t Polyline = 0x0325;
constexpr std::uint16_t TextOut = 0x0521;
constexpr std::uint16_t PolyPolygon = 0x0538;
constexpr std::uint16_t StretchDib = 0x0F43;
} // namespace Fn

// Rounds to the nearest integer and holds it to the signed 16-bit range, because every coordinate
// is stored in one word; 40000.4 becomes 32767 and -1.6 becomes -2.
std::int16_t Clamp16(double v) {
    return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

// Red goes in the low byte, green in the next and blue in the third, with the top byte zero; pure
// red (255, 0, 0) gives 0x0000FF.
std::uint32_t ColorRef(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

// One record's parameters, as 16-bit words.
class Record {
public:
    explicit Record(std::uint16_t function) : m_function(function) {}
    // Keeps only the low 16 bits, so a negative value such as a font height of -16 is stored as
    // its two's complement, 0xFFF0.
    Record& Word(int v) {
        m_words.push_back(std::uint16_t(v));
        return *this;
    }
    Record& Dword(std::uint32_t v) {
        m_words.push_back(std::uint16_t(v & 0xFFFF));
        m_words.push_back(std::uint16_t(v >> 16));
        return *this;
    }
    // Bytes padded to a whole word.
    Record& Bytes(const QByteArray& bytes) {
        // Two bytes go in each word, the first in the low byte; an odd length gets a zero high
        // byte in the last word, so "abc" gives two words.
        for (int i = 0; i < bytes.size(); i += 2) {
            const auto lo = std::uint8_t(bytes[i]);
            const auto hi = i + 1 < bytes.size() ? std::uint8_t(bytes[i + 1]) : 0;
            m_words.push_back(std::uint16_t(lo | (hi << 8)));
        }
        return *this;
    }
    std::uint16_t function() const { return m_function; }
    const std::vector<std::uint16_t>& words() const { return m_words; }

private:
    std::uint16_t m_function;
    std::vector<std::uint16_t> m_words;
};

// A solid brush gives its own colour. For a gradient, three stops give the middle stop's colour
// (index 1) and two stops give the second one; a gradient without stops falls back to
// brush.color().
QColor SolidColorOf(const QBrush& brush) {
    if (const QGradient* g = brush.gradient(); g && !g->stops().isEmpty()) {
        // The colour halfway through stands for the whole gradient.
        const QGradientStops stops = g->stops();
        return stops[stops.size() / 2].second;
    }
    return brush.color();
}

} // namespace

// Keeps the records in emission order as finished byte arrays, plus the pen, brush and font last
// set by the painter; the dirty flags put off creating objects until a draw call needs them.
class WmfEngine final : public QPaintEngine {
public:
    explicit WmfEngine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), m_size(size) {}

    // Clears everything from an earlier painting so the device can be painted again, then writes
    // the fixed device setup; the window extent record takes the height before the width.
    bool begin(QPaintDevice*) override {
        m_records.clear();
        m_used.clear();
        m_pen = m_brush = m_font = -1;
        m_maxObjects = 0;
        Emit(Record(Fn::SetWindowOrg).Word(0).Word(0));
        Emit(Record(Fn::SetWindowExt).Word(m_size.height()).Word(m_size.width()));
        Emit(Record(Fn::SetBkMode).Word(1));       // transparent
        Emit(Record(Fn::SetTextAlign).Word(24));   // left, on the baseline
        Emit(Record(Fn::SetPolyFillMode).Word(1)); // alternate
        // Makes the first draw call create and select a pen, brush or font even if the painter
        // never changed them.
        m_penDirty = m_brushDirty = m_fontDirty = true;
        return true;
    }
    bool end() override {
        Emit(Record(Fn::Eof));
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // Only copies the state. Records are written later by the Select functions, so a state change
    // that no drawing uses adds nothing to the file.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags f = state.state();
        if (f & DirtyPen) {
            m_qpen = state.pen();
            m_penDirty = true;
        }
        if (f & DirtyBrush) {
            m_qbrush = state.brush();
            m_brushDirty = true;
        }
        if (f & DirtyFont) {
            m_qfont = state.font();
            m_fontDirty = true;
        }
        if (f & DirtyTransform) {
            m_transform = state.transform();
            m_penDirty = true; // a pen's width scales with the transform
        }
    }

    // Curves are flattened into polygons already mapped to device coordinates. A filled path
    // becomes polygon records, which are also outlined with the current pen; an unfilled path
    // becomes one polyline per subpath.
    void drawPath(const QPainterPath& path) override {
        const QList<QPolygonF> polygons = path.toSubpathPolygons(m_transform);
        if (m_qbrush.style() != Qt::NoBrush) {
            Fill(polygons, path.fillRule());
            return;
        }
        SelectPen();
        for (const QPolygonF& p : polygons)
            EmitPoints(Fn::Polyline, p);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        const QPolygonF polygon =
            m_transform.map(QPolygonF(QList<QPointF>(points, points + count)));
        // ConvexMode and OddEvenMode both fill with the alternate rule; only WindingMode uses
        // winding.
        if (mode == PolylineMode) {
            SelectPen();
            EmitPoints(Fn::Polyline, polygon);
        } else {
            Fill({polygon}, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        // The rotation in degrees comes from the transform's first column, and the scale is the
        // square root of the absolute determinant; scaling by 2 both ways gives a determinant of 4
        // and a scale of 2.
        const double angle = std::atan2(m_transform.m12(), m_transform.m11()) * 180.0 / M_PI;
        const double scale = std::sqrt(std::fabs(m_transform.determinant()));
        SelectFont(item.font(), scale, angle);
        // Text takes the pen's colour, and a colour record is written before every text record.
        Emit(Record(Fn::SetTextColor).Dword(ColorRef(m_qpen.color())));
        const QPointF at = m_transform.map(p);
        // Text goes out as Latin-1 bytes, at most 32000 of them, which keeps the count within a
        // signed word.
        QByteArray bytes = text.toLatin1().left(32000);
        Record r(Fn::TextOut);
        // The parameters are the byte count, the string padded to a whole word, then y before x.
        r.Word(int(bytes.size())).Bytes(bytes).Word(Clamp16(at.y())).Word(Clamp16(at.x()));
        Emit(r);
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        // Only the source part of the image is written, as 24-bit RGB; when the copy comes out
        // null, nothing is recorded.
        const QImage part =
            image.copy(source.toAlignedRect()).convertToFormat(QImage::Format_RGB888);
        if (part.isNull())
            return;
        // The destination is the bounding rectangle of the mapped target, so a rotated image is
        // written upright over that area.
        const QRect to = m_transform.mapRect(target).toAlignedRect();
        Record r(Fn::StretchDib);
        r.Dword(0x00CC0020).Word(0); // copy the source, colours as RGB values
        // The source's height, width, y and x come first, then the destination's height, width, y
        // and x.
        r.Word(part.height()).Word(part.width()).Word(0).Word(0);
        r.Word(to.height()).Word(to.width()).Word(to.y()).Word(to.x());
        r.Bytes(Dib(part));
        Emit(r);
    }

    // The total counts the 9-word metafile header plus all records, but not the 11-word placeable
    // header in front of them; largest is the longest record in words, its 3 header words
    // included.
    QByteArray Data() const {
        QByteArray body;
        std::uint32_t largest = 0;
        for (const QByteArray& rec : m_records)
            largest = std::max<std::uint32_t>(largest, std::uint32_t(rec.size() / 2));
        const std::uint32_t totalWords = 9 + std::uint32_t(WordsOf(m_records));
        // The ten words are the key as two words, a zero handle, the bounding box from (0, 0) to
        // the size, kDpi units per inch and two reserved zeros; the checksum word goes after them.
        QByteArray out;
        // The placeable header, its checksum the XOR of its first ten words.
        std::vector<std::uint16_t> place = {
            0xCDD7, 0x9AC6, 0, 0, 0, std::uint16_t(m_size.width()), std::uint16_t(m_size.height()),
            kDpi,   0,      0};
        std::uint16_t sum = 0;
        for (std::uint16_t w : place)
            sum ^= w;
        place.push_back(sum);
        for (std::uint16_t w : place)
            PutWord(out, w);
        // The metafile header.
        for (std::uint16_t w : {std::uint16_t(1), std::uint16_t(9), std::uint16_t(0x0300)})
            PutWord(out, w);
        // After the header type, header size in words and version come the file size in words, the
        // peak number of object slots (at least 1), the largest record and a zero.
        PutDword(out, totalWords);
        PutWord(out, std::uint16_t(std::max(m_maxObjects, 1)));
        PutDword(out, largest);
        PutWord(out, 0);
        for (const QByteArray& rec : m_records)
            out += rec;
        return out;
    }

private:
    static void PutWord(QByteArray& out, std::uint16_t w) {
        out.append(char(w & 0xFF)).append(char(w >> 8));
    }
    static void PutDword(QByteArray& out, std::uint32_t d) {
        PutWord(out, std::uint16_t(d & 0xFFFF));
        PutWord(out, std::uint16_t(d >> 16));
    }
    static qsizetype WordsOf(const std::vector<QByteArray>& records) {
        qsizetype words = 0;
        for (const QByteArray& r : records)
            words += r.size() / 2;
        return words;
    }

    // A bottom-up 24-bit device-independent bitmap with its info header.
    static QByteArray Dib(const QImage& rgb) {
        QByteArray dib;
        // Each row is padded to a multiple of 4 bytes; a width of 5 gives 15 bytes of pixels and a
        // stride of 16.
        const int stride = (rgb.width() * 3 + 3) & ~3;
        // The 40-byte info header holds its size, the width, a positive height for bottom-up rows,
        // one plane, 24 bits, no compression, the image size and four zero fields.
        PutDword(dib, 40);
        PutDword(dib, std::uint32_t(rgb.width()));
        PutDword(dib, std::uint32_t(rgb.height()));
        PutWord(dib, 1);
        PutWord(dib, 24);
        PutDword(dib, 0);
        PutDword(dib, std::uint32_t(stride * rgb.height()));
        for (int i = 0; i < 4; ++i)
            PutDword(dib, 0);
        // Rows go from the image's bottom line up, and red and blue swap places in each pixel
        // because the bitmap stores blue first.
        for (int y = rgb.height() - 1; y >= 0; --y) {
            const uchar* line = rgb.constScanLine(y);
            QByteArray row(stride, '\0');
            for (int x = 0; x < rgb.width(); ++x) {
                row[3 * x] = char(line[3 * x + 2]); // blue, green, red
                row[3 * x + 1] = char(line[3 * x + 1]);
                row[3 * x + 2] = char(line[3 * x]);
            }
            dib += row;
        }
        return dib;
    }

    // The size in words also counts the 2-word size and the function word, so a SetBkMode record
    // with one parameter has size 4 and takes 8 bytes.
    void Emit(const Record& r) {
        QByteArray bytes;
        PutDword(bytes, std::uint32_t(3 + r.words().size()));
        PutWord(bytes, r.function());
        for (std::uint16_t w : r.words())
            PutWord(bytes, w);
        m_records.push_back(bytes);
    }

    // Fewer than two points draw nothing. A polyline is cut into records of up to 16001 points
    // that share their end points, so the line stays joined: 20001 points give records over
    // indices 0 to 16000 and 16000 to 20000. For any other function only the first record is
    // written.
    void EmitPoints(std::uint16_t function, const QPolygonF& polygon) {
        if (polygon.size() < 2)
            return;
        // A record holds at most 32767 points; a longer line goes on in the next one.
        constexpr qsizetype kChunk = 16000;
        for (qsizetype start = 0; start < polygon.size() - 1; start += kChunk) {
            const qsizetype n = std::min<qsizetype>(kChunk + 1, polygon.size() - start);
            Record r(function);
            r.Word(int(n));
            for (qsizetype i = start; i < start + n; ++i)
                r.Word(Clamp16(polygon[i].x())).Word(Clamp16(polygon[i].y()));
            Emit(r);
            if (function != Fn::Polyline)
                break;
        }
    }

    // The pen is selected too, because polygons are outlined with it. The fill mode record is
    // written on every fill, 2 for winding and 1 for alternate.
    void Fill(const QList<QPolygonF>& polygons, Qt::FillRule rule) {
        SelectPen();
        SelectBrush();
        Emit(Record(Fn::SetPolyFillMode).Word(rule == Qt::WindingFill ? 2 : 1));
        if (polygons.size() == 1) {
            EmitPoints(Fn::Polygon, polygons.first());
            return;
        }
        // One record holds all subpaths: their count, each one's point count, then every point as
        // x and y.
        Record r(Fn::PolyPolygon);
        r.Word(int(polygons.size()));
        for (const QPolygonF& p : polygons)
            r.Word(int(p.size()));
        for (const QPolygonF& p : polygons)
            for (const QPointF& q : p)
                r.Word(Clamp16(q.x())).Word(Clamp16(q.y()));
        Emit(r);
    }

    // Object slots: a new object takes the lowest free index, as a player counts them.
    int NewObject(const Record& create) {
        // The create record comes before the select because the player puts a new object in the
        // lowest free slot when it is created; m_used mirrors that table so the index chosen here
        // matches, and m_maxObjects keeps its largest size for the header.
        Emit(create);
        auto free = std::find(m_used.begin(), m_used.end(), false);
        const int index = int(free - m_used.begin());
        if (free == m_used.end())
            m_used.push_back(true);
        else
            *free = true;
        m_maxObjects = std::max(m_maxObjects, int(m_used.size()));
        Emit(Record(Fn::SelectObject).Word(index));
        return index;
    }
    // The new object is created and selected before the old one is deleted, so both hold slots for
    // a moment: with the pen in 0 and the brush in 1, a new pen takes slot 2 and slot 0 is freed
    // for the next creation.
    void Replace(int& slot, const Record& create) {
        const int old = slot;
        slot = NewObject(create);
        if (old >= 0) {
            Emit(Record(Fn::DeleteObject).Word(old));
            m_used[std::size_t(old)] = false;
        }
    }

    // The width is in device pixels. A cosmetic pen keeps its width and any other is scaled, so
    // 1.5 under a scale of 2 becomes 3; the rounded width is at least 1. Any style other than no
    // pen, dash and dot is written as solid.
    void SelectPen() {
        if (!m_penDirty)
            return;
        m_penDirty = false;
        const double scale = std::sqrt(std::fabs(m_transform.determinant()));
        const double width = m_qpen.isCosmetic() ? m_qpen.widthF() : m_qpen.widthF() * scale;
        int style = 0; // solid
        if (m_qpen.style() == Qt::NoPen)
            style = 5;
        else if (m_qpen.style() == Qt::DashLine)
            style = 1;
        else if (m_qpen.style() == Qt::DotLine)
            style = 2;
        Replace(m_pen, Record(Fn::CreatePen)
                           .Word(style)
                           .Word(std::max(1, int(std::lround(width))))
                           .Word(0)
                           .Dword(ColorRef(m_qpen.color())));
    }

    void SelectBrush() {
        if (!m_brushDirty)
            return;
        m_brushDirty = false;
        // Style 1 is written for no brush and 0 for anything else, so gradients and patterns come
        // out as a solid fill in SolidColorOf's colour.
        const bool none = m_qbrush.style() == Qt::NoBrush;
        Replace(m_brush, Record(Fn::CreateBrush)
                             .Word(none ? 1 : 0)
                             .Dword(ColorRef(SolidColorOf(m_qbrush)))
                             .Word(0));
    }

    // Point sizes become pixels at 96 per inch (9 pt gives 12 px) before the scale is applied, and
    // the height is written negative. The escapement is in tenths of a degree with the sign
    // flipped, so 30 degrees gives -300. A font that matches the last one in height, angle, face,
    // weight and italic is reused unless the painter marked the font dirty.
    void SelectFont(const QFont& font, double scale, double angle) {
        const double pixels =
            font.pointSizeF() > 0 ? font.pointSizeF() * kDpi / 72.0 : double(font.pixelSize());
        const int height = -std::max(1, int(std::lround(pixels * scale)));
        const int escapement = int(std::lround(-angle * 10.0));
        const QString face = font.family();
        if (!m_fontDirty && m_font >= 0 && height == m_fontHeight &&
            escapement == m_fontEscapement && face == m_fontFace && font.weight() == m_fontWeight &&
            font.italic() == m_fontItalic)
            return;
        m_fontDirty = false;
        m_fontHeight = height;
        m_fontEscapement = escapement;
        m_fontFace = face;
        m_fontWeight = font.weight();
        m_fontItalic = font.italic();
        Record r(Fn::CreateFont);
        r.Word(height).Word(0).Word(escapement).Word(escapement).Word(int(font.weight()));
        r.Word((font.italic() ? 1 : 0) | (font.underline() ? 0x100 : 0));
        r.Word((font.strikeOut() ? 1 : 0)); // strike-out, character set 0
        r.Word(0);                          // precisions
        r.Word(0);                          // quality, pitch and family
        // The face name is cut to 31 bytes and ended with a zero byte before it is padded.
        QByteArray name = face.toLatin1().left(31);
        name.append('\0');
        r.Bytes(name);
        Replace(m_font, r);
    }

    QSize m_size;
    std::vector<QByteArray> m_records;
    // One flag per object slot, true while the slot holds a pen, brush or font.
    std::vector<bool> m_used;
    int m_maxObjects = 0;
    // Slot of the selected pen, or -1 before one exists, in which case Replace deletes nothing.
    int m_pen = -1;
    int m_brush = -1;
    int m_font = -1;
    bool m_penDirty = true;
    bool m_brushDirty = true;
    bool m_fontDirty = true;
    int m_fontHeight = 0;
    int m_fontEscapement = 0;
    QString m_fontFace;
    int m_fontWeight = 0;
    bool m_fontItalic = false;
    QPen m_qpen;
    QBrush m_qbrush;
    QFont m_qfont;
    QTransform m_transform;
};

// The size is held to 32767 pixels each way so that every coordinate fits a signed word, and the
// engine is built with the bounded size.
WmfWriter::WmfWriter(const QSize& size)
    : m_size(size.boundedTo(QSize(32767, 32767))), m_engine(std::make_unique<WmfEngine>(m_size)) {}

WmfWriter::~WmfWriter() = default;

QPaintEngine* WmfWriter::paintEngine() const {
    return m_engine.get();
}

QByteArray WmfWriter::Data() const {
    return m_engine->Data();
}

// QSaveFile writes to a temporary file and replaces the target only on commit. A failed open, a
// short write or a failed commit returns false and leaves any existing file as it was.
bool WmfWriter::Save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = Data();
    return file.write(data) == data.size() && file.commit();
}

int WmfWriter::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // Millimetres from pixels at 96 per inch, truncated: 960 pixels give 254 mm.
        return int(m_size.width() * 25.4 / kDpi);
    case PdmHeightMM:
        return int(m_size.height() * 25.4 / kDpi);
    case PdmNumColors:
        return 0x7FFFFFFF;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return kDpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return 0;
    }
}
