#pragma once

#include <QString>

class ChartTable;

// The well analysis summary: the figures condensed from the rows of the chart's data table
// (column 1 direction in degrees, column 2 velocity in um/sec, row labels the times).
//
// Directions are angles, so their figures are circular: the average is the circular mean,
// and median, minimum, maximum and standard deviation are taken on the directions turned so
// that the mean sits at 180 degrees, then turned back. The range thus runs clockwise from
// the minimum to the maximum (350 and 10 give minimum 350, maximum 10, average 0).
// Velocities are plain numbers. Medians are true medians.
struct SummaryFigures {
    struct Spread {
        double average = 0.0;
        double median = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        double stdDev = 0.0; // population standard deviation
        bool operator==(const Spread&) const = default;
    };

    int pointCount = 0;
    // Of those, the points whose particles moved less than their own diameter: counted in
    // every figure, and told apart so that the reader can weigh them.
    int belowResolution = 0;
    QString firstTime; // the label of the first row
    QString lastTime;  // the label of the last row
    Spread direction;
    Spread velocity;
    // The direction of the mean velocity vector (velocity-weighted sines and cosines), 0 to
    // below 360, and its length. Without a direction (no rows, or vectors that cancel out)
    // the azimuth is kNoAzimuth and `unreliable` is set.
    double vectorAzimuth = 0.0;
    double vectorVelocity = 0.0;
    bool unreliable = false;
    // How well the directions agree: the mean resultant length (0 spread evenly .. 1 all
    // alike) and the p-value of the Rayleigh test of uniformity (small: a clear direction).
    double resultantLength = 0.0;
    double rayleighP = 1.0;
    // When the summary covers a period of the log only (SummaryPeriod.h): its first and last
    // time and how many of the points counted; empty for the whole log.
    QString period;

    static constexpr double kNoAzimuth = -1.0;

    bool operator==(const SummaryFigures&) const = default;
};

// The running sums behind the summary's velocity vector and direction consistency. They
// grow by one row at a time at a cost that does not depend on how many rows came before, so
// the figures a growing chart shows all the time (count, vector azimuth, vector velocity)
// need no pass over the table. Rows are added in table order, the order a full computation
// adds them in, so both give the very same figures.
struct SummarySums {
    int count = 0;
    double sumSin = 0.0;
    double sumCos = 0.0;
    double sumVSin = 0.0; // velocity-weighted
    double sumVCos = 0.0;
    double sumAbsV = 0.0;

    void Add(double direction, double velocity);
    // Sets the point count, the velocity vector (azimuth, velocity, unreliable) and the
    // direction consistency of `f`; the rest of `f` is left alone.
    void FillVector(SummaryFigures& f) const;
};

namespace Summary {

// One um/sec in ft/day, as the summary has always converted it.
inline constexpr double kFeetPerDayFactor = 0.2840909;

// Computes the figures over every row of the table, or over its first `rows` rows (the table
// as it was when it had that many). An empty table gives all figures 0 (and empty times).
SummaryFigures Compute(const ChartTable& table, int rows = -1);

// The circular mean of the directions added to `sums`, around which the direction figures
// are taken; 180 for directions spread so evenly that they have none.
double MeanDirection(const SummarySums& sums);

// The point count as the summary shows it: the number, followed by
// "  (n points below resolution)" when there are such points.
QString PointCountText(const SummaryFigures& figures);
// "Velocity Vector: Azimuth 200.12, Actual Velocity 148.93 um/sec", or the note that the
// points give no direction.
QString VectorText(const SummaryFigures& figures);
// "Direction consistency: resultant length 0.998, Rayleigh p 1.2e-30".
QString ConsistencyText(const SummaryFigures& figures);
// The figures a reader wants first, in a few lines: points, time, average direction and
// velocity with their ranges, the velocity vector and how consistent the directions are.
QString BriefText(const SummaryFigures& figures);

// A direction in degrees brought into 0 to below 360.
double NormalizeDegrees(double degrees);

// The Rayleigh test's p-value for n directions with mean resultant length r.
double RayleighP(int n, double r);

} // namespace Summary
