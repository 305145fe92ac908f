#pragma once

#include "graph/core/ChartDocument.h"
#include "graph/core/Summary.h"
#include "graph/core/SummaryPeriod.h"

#include <vector>

class ChartTable;

// The direction rose: a polar histogram of the logged directions. The circle is cut into
// sectors of 10, 15 or 30 degrees from north, clockwise; sector k holds the directions from
// k times its width up to (not including) the next sector (360 belongs to sector 0). Each
// sector's length is the number of its points, or their summed velocity.
struct DirectionRose {
    int sectorDegrees = 15;
    bool byVelocity = false;
    std::vector<int> counts;        // points per sector
    std::vector<double> velocities; // summed velocity per sector, um/sec
    int points = 0;

    int Sectors() const { return int(counts.size()); }
    // The sector's length as drawn: its count, or its summed velocity.
    double Length(int sector) const;
    double MaxLength() const;
};

// What the rose picture shows besides the sectors: the vector azimuth as an arrow (none when
// the summary found no direction) and the declination the directions were corrected with.
struct RoseNotes {
    double vectorAzimuth = SummaryFigures::kNoAzimuth;
    bool unreliable = true;
    double declination = 0.0;
    QString title;      // above the rose, e.g. the well name; may be empty
    int logPoints = -1; // the rows of the whole log, when the rose covers a period of it
};

namespace Rose {

inline constexpr int kSectorChoices[] = {10, 15, 30};
bool IsSectorChoice(int degrees);

// The sector of a direction (brought into 0 to below 360 first).
int SectorOf(double direction, int sectorDegrees);

// An empty rose (a sector width that is not a choice is taken as 15), and one row added to
// it: rows whose numbers are not finite are left out. Compute is these over the rows.
DirectionRose Empty(int sectorDegrees, bool byVelocity);
void Add(DirectionRose& rose, double direction, double velocity);

// The rose of the given rows of the table (numbers from 1), or of every row when `rows` is
// null. A sector width that is not a choice is taken as 15.
DirectionRose Compute(const ChartTable& table, const std::vector<int>* rows, int sectorDegrees,
                      bool byVelocity);

// The rose of a well's chart as the window and ostrane-cli show it: the rows of the summary's
// period, the arrow of that period's vector azimuth, the well's name and declination.
struct Picture {
    DirectionRose rose;
    RoseNotes notes;
};
Picture OfWell(const ChartTable& table, const SummaryPeriod& period, const ChartWell& well,
               int sectorDegrees, bool byVelocity);

// The line below the rose: "105 of 187 points" when it covers part of the log (a summary
// period), else "187 points"; the sectors and the declination.
QString Caption(const DirectionRose& rose, const RoseNotes& notes);

} // namespace Rose
