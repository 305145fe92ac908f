#pragma once

#include <cstdint>

// A measurement offered to the document for logging (filled from the tracking job record).
struct MeasurementResult {
    double velocity = 0.0;  // micrometres per second
    double direction = 0.0; // degrees, already turned by the corrected azimuth
    std::int32_t alphaCount = 0;
    std::int32_t betaCount = 0;
    std::int32_t matchCount = 0; // matched particles: the count that is filtered and logged
    std::int32_t auxCount = 0;
    std::uint8_t marker = 0;      // the pending marker letter, or 0
    bool belowResolution = false; // the particles moved less than their diameter
};

// The running statistics of a document's log. The minimum sentinels stand for "no point yet".
struct LogStatistics {
    static constexpr double kNoMinimumDirection = 999.9;
    static constexpr double kNoMinimumVelocity = 99999.9;

    double pointCount = 0.0;
    double directionSum = 0.0;
    double summaryDirection = 0.0; // vector mean delivered by the graph's summary
    double minDirection = kNoMinimumDirection;
    double maxDirection = 0.0;
    double velocitySum = 0.0;
    double summaryVelocity = 0.0; // vector magnitude delivered by the graph's summary
    double minVelocity = kNoMinimumVelocity;
    double maxVelocity = 0.0;

    void Add(double direction, double velocity) {
        pointCount += 1.0;
        directionSum += direction;
        maxDirection = direction > maxDirection ? direction : maxDirection;
        minDirection = direction < minDirection ? direction : minDirection;
        velocitySum += velocity;
        maxVelocity = velocity > maxVelocity ? velocity : maxVelocity;
        minVelocity = velocity < minVelocity ? velocity : minVelocity;
    }
};
