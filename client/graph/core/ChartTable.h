#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The chart's data table: one row per charted data point, four numeric columns and a text
// label per row. Rows and columns are numbered from 1, as the chart commands number them.
//
//   column 1 "Direction"       degrees
//   column 2 "Velocity"        um/sec
//   column 3 "Markers"         361 for a marked point, null otherwise
//   column 4 "Particle Count"  matched particles
//
// A table of a model written by an older version has three columns. Rows are stored
// compactly, 48 bytes each with their label and time ("HH:MM:SS" and anything up to 10 bytes
// is kept in the row; a longer one, which only a designer's edit gives, beside it), since a well
// may hold a million of them. Reads outside the table give 0 / null / an empty label, never a
// crash.
class ChartTable {
public:
    static constexpr int kMaxColumns = 4;

    int RowCount() const { return int(m_rows.size()); }
    // Rows added are empty (all cells null, empty label); 0 empties the table.
    void SetRowCount(int rows);
    void Reserve(int rows) { m_rows.reserve(std::size_t(rows > 0 ? rows : 0)); }

    int ColumnCount() const { return m_columns; }
    // Between 1 and 4; cells of columns dropped become null.
    void SetColumnCount(int columns);
    QString ColumnLabel(int column) const;
    void SetColumnLabel(int column, const QString& label);

    // The value of a cell; 0 for a null cell or one outside the table.
    double Data(int row, int column) const;
    bool IsNull(int row, int column) const;
    void SetData(int row, int column, double value, bool null = false);

    QString RowLabel(int row) const;
    // The time of the point a row was made of, in seconds since 1970, or kNoTime: rows read
    // from a chart model file or typed in the designer have only their label. Times are kept
    // from 1970 to 2106 (any other is taken as none).
    static constexpr std::int64_t kNoTime = -1;
    std::int64_t RowTime(int row) const;
    void SetRowTime(int row, std::int64_t secondsSince1970);
    void SetRowLabel(int row, const QString& label);
    // The same from UTF-8 bytes (reading a model file of a million rows).
    void SetRowLabelUtf8(int row, const char* bytes, int length);

    // A row of a point whose particles moved less than their own diameter (false outside
    // the table).
    bool IsBelowResolution(int row) const;
    void SetBelowResolution(int row, bool below);
    int BelowResolutionCount() const;

    bool operator==(const ChartTable&) const = default;

private:
    static constexpr int kShortLabel = 10;
    static constexpr std::uint8_t kLongLabel = 0xFF; // the label is in m_longLabels

    struct Row {
        std::array<double, kMaxColumns> data{};
        std::array<char, kShortLabel> label{}; // UTF-8, the rest zero
        std::uint8_t labelSize = 0;
        std::uint8_t nulls : 4 = 0xF; // bit c-1 set: column c is null
        std::uint8_t belowResolution : 1 = 0;
        std::uint32_t time = 0; // seconds since 1970, 0 for none
        // The time is not part of what the row holds: a chart file stores no times, and a
        // table read back from one is the table that was written.
        bool operator==(const Row& o) const {
            return data == o.data && label == o.label && labelSize == o.labelSize &&
                   nulls == o.nulls && belowResolution == o.belowResolution;
        }
    };
    static_assert(sizeof(Row) == 48);
    const Row* At(int row, int column) const;

    std::vector<Row> m_rows;
    std::unordered_map<int, std::string> m_longLabels; // by row index from 0
    int m_columns = kMaxColumns;
    std::array<QString, kMaxColumns> m_columnLabels{
        QStringLiteral("Direction"), QStringLiteral("Velocity"), QStringLiteral("Markers"),
        QStringLiteral("Particle Count")};
};
