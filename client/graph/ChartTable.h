#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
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
// compactly (a label of up to 15 characters needs no allocation), since a well may hold a
// million of them. Reads outside the table give 0 / null / an empty label, never a crash.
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
    struct Row {
        std::string label; // UTF-8, usually "HH:MM:SS"
        std::array<double, kMaxColumns> data{};
        std::uint8_t nulls = 0xF; // bit c-1 set: column c is null
        bool belowResolution = false;
        bool operator==(const Row&) const = default;
    };
    const Row* At(int row, int column) const;

    std::vector<Row> m_rows;
    int m_columns = kMaxColumns;
    std::array<QString, kMaxColumns> m_columnLabels{
        QStringLiteral("Direction"), QStringLiteral("Velocity"), QStringLiteral("Markers"),
        QStringLiteral("Particle Count")};
};
