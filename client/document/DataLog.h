#pragma once

#include <cmath>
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
    bool otherTone = false;       // the particles looked like those of the other tone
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

    // The velocity vectors of the points added since the reset (pointCount may be the
    // summary's count instead), for the read-out's mean from the first point on.
    int added = 0;
    int summaryAt = -1; // `added` when the graph's summary last arrived
    double sumVSin = 0.0;
    double sumVCos = 0.0;
    double sumAbsV = 0.0;

    void Add(double direction, double velocity) {
        const double radians = direction * (3.14159265358979323846 / 180.0);
        ++added;
        sumVSin += velocity * std::sin(radians);
        sumVCos += velocity * std::cos(radians);
        sumAbsV += std::fabs(velocity);
        pointCount += 1.0;
        directionSum += direction;
        maxDirection = direction > maxDirection ? direction : maxDirection;
        minDirection = direction < minDirection ? direction : minDirection;
        velocitySum += velocity;
        maxVelocity = velocity > maxVelocity ? velocity : maxVelocity;
        minVelocity = velocity < minVelocity ? velocity : minVelocity;
    }

    // Adds the points of `other` (figures of more points, made apart): the same figures as
    // adding them one by one, to the last bit when these figures hold no point yet.
    void Merge(const LogStatistics& other) {
        added += other.added;
        sumVSin += other.sumVSin;
        sumVCos += other.sumVCos;
        sumAbsV += other.sumAbsV;
        pointCount += other.pointCount;
        directionSum += other.directionSum;
        velocitySum += other.velocitySum;
        if (other.added == 0)
            return;
        maxDirection = other.maxDirection > maxDirection ? other.maxDirection : maxDirection;
        minDirection = other.minDirection < minDirection ? other.minDirection : minDirection;
        maxVelocity = other.maxVelocity > maxVelocity ? other.maxVelocity : maxVelocity;
        minVelocity = other.minVelocity < minVelocity ? other.minVelocity : minVelocity;
    }

    // The mean velocity vector of the points added: its bearing (0 to below 360) and its
    // length, the velocities' mean when all point one way and less when they scatter. False
    // without points; the bearing is -1 when the vectors cancel out.
    bool MeanVector(double& azimuth, double& velocity) const {
        if (added == 0)
            return false;
        const double length = std::hypot(sumVSin, sumVCos);
        velocity = length / added;
        azimuth = -1.0;
        if (length > 1e-12 * sumAbsV) {
            azimuth = std::atan2(sumVSin, sumVCos) * (180.0 / 3.14159265358979323846);
            azimuth = azimuth < 0.0 ? azimuth + 360.0 : azimuth;
            azimuth = azimuth >= 360.0 ? 0.0 : azimuth;
        }
        return true;
    }
};
