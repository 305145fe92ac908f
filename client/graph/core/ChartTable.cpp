/*
 * Implements the compact row store: every accessor checks the 1-based row and column against the
 * current size and falls back to 0, null or an empty label, and the setters ignore cells outside
 * the table. Each row packs four values, a null bitmask, a label of up to 10 UTF-8 bytes, a
 * below-resolution flag and a 32-bit time. Longer labels live in a map keyed by the 0-based row
 * index, which SetRowCount and SetRowLabelUtf8 keep in step with the rows.
 */
#include "graph/core/ChartTable.h"

#include <algorithm>

void ChartTable::SetRowCount(int rows) {
    m_rows.resize(std::size_t(rows > 0 ? rows : 0));
    // Long labels of rows cut off by a shrink are dropped, so rows added again later start with
    // empty labels.
    std::erase_if(m_longLabels, [&](const auto& entry) { return entry.first >= RowCount(); });
}

void ChartTable::SetColumnCount(int columns) {
    m_columns = columns < 1 ? 1 : (columns > kMaxColumns ? kMaxColumns : columns);
    // The null bits of the columns now past the end: with 3 columns, (1<<3)-1 is 7 and ~7 & 0xF is
    // 8, the bit of column 4; with 4 columns the mask is 0 and nothing changes.
    const std::uint8_t dropped = std::uint8_t(0xF & ~((1u << m_columns) - 1u));
    if (dropped == 0)
        return;
    for (Row& r : m_rows) {
        r.nulls |= dropped;
        for (int c = m_columns; c < kMaxColumns; ++c)
            r.data[std::size_t(c)] = 0.0; // a null cell holds 0, so equal tables compare equal
    }
}

QString ChartTable::ColumnLabel(int column) const {
    return column >= 1 && column <= m_columns ? m_columnLabels[column - 1] : QString();
}

void ChartTable::SetColumnLabel(int column, const QString& label) {
    if (column >= 1 && column <= m_columns)
        m_columnLabels[column - 1] = label;
}

const ChartTable::Row* ChartTable::At(int row, int column) const {
    if (row < 1 || row > RowCount() || column < 1 || column > m_columns)
        return nullptr;
    return &m_rows[std::size_t(row - 1)];
}

double ChartTable::Data(int row, int column) const {
    const Row* r = At(row, column);
    // A cell whose null bit is set reads as 0, whatever its stored value.
    return r && !(r->nulls & (1u << (column - 1))) ? r->data[column - 1] : 0.0;
}

bool ChartTable::IsNull(int row, int column) const {
    const Row* r = At(row, column);
    return !r || (r->nulls & (1u << (column - 1)));
}

void ChartTable::SetData(int row, int column, double value, bool null) {
    if (!At(row, column))
        return;
    Row& r = m_rows[std::size_t(row - 1)];
    const std::uint8_t bit = std::uint8_t(1u << (column - 1));
    // A null cell stores 0 rather than the value passed, so the defaulted table comparison never
    // depends on a discarded value.
    r.data[column - 1] = null ? 0.0 : value;
    r.nulls = null ? (r.nulls | bit) : std::uint8_t(r.nulls & ~bit);
}

QString ChartTable::RowLabel(int row) const {
    if (row < 1 || row > RowCount())
        return {};
    const Row& r = m_rows[std::size_t(row - 1)];
    if (r.labelSize == kLongLabel)
        return QString::fromStdString(m_longLabels.at(row - 1));
    return QString::fromUtf8(r.label.data(), r.labelSize);
}

std::int64_t ChartTable::RowTime(int row) const {
    if (row < 1 || row > RowCount() || m_rows[std::size_t(row - 1)].time == 0)
        return kNoTime;
    return m_rows[std::size_t(row - 1)].time;
}

void ChartTable::SetRowTime(int row, std::int64_t secondsSince1970) {
    if (row < 1 || row > RowCount())
        return;
    // Only 1 to 4294967295 fit the 32-bit field; 0, negative or later times are stored as 0, which
    // RowTime reports as kNoTime.
    const bool kept = secondsSince1970 > 0 && secondsSince1970 <= 0xFFFFFFFFLL;
    m_rows[std::size_t(row - 1)].time = kept ? std::uint32_t(secondsSince1970) : 0;
}

void ChartTable::SetRowLabel(int row, const QString& label) {
    const QByteArray bytes = label.toUtf8();
    SetRowLabelUtf8(row, bytes.constData(), int(bytes.size()));
}

void ChartTable::SetRowLabelUtf8(int row, const char* bytes, int length) {
    if (row < 1 || row > RowCount() || length < 0)
        return;
    Row& r = m_rows[std::size_t(row - 1)];
    // Zeroing the whole buffer first makes two rows with the same short label compare equal,
    // whatever an earlier, longer label left behind.
    r.label.fill('\0');
    // Exactly 10 bytes still fit in the row ("HH:MM:SS" takes 8); from 11 bytes on, the label
    // moves to the map.
    if (length <= kShortLabel) {
        std::copy(bytes, bytes + length, r.label.begin());
        r.labelSize = std::uint8_t(length);
        m_longLabels.erase(row - 1);
    } else {
        r.labelSize = kLongLabel;
        m_longLabels[row - 1].assign(bytes, std::size_t(length));
    }
}

bool ChartTable::IsBelowResolution(int row) const {
    return row >= 1 && row <= RowCount() && m_rows[std::size_t(row - 1)].belowResolution;
}

void ChartTable::SetBelowResolution(int row, bool below) {
    if (row >= 1 && row <= RowCount())
        m_rows[std::size_t(row - 1)].belowResolution = below ? 1 : 0;
}

int ChartTable::BelowResolutionCount() const {
    int n = 0;
    for (const Row& r : m_rows)
        n += r.belowResolution ? 1 : 0;
    return n;
}
