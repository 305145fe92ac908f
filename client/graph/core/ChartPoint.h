#pragma once

#include <cstdint>

// What the chart takes from one logged data point. The graph reads the document's points
// through its ChartDocument, which hands them over in this form.
struct ChartPoint {
    std::int64_t time = 0;          // seconds since 1970-01-01 UTC
    double direction = 0.0;         // degrees
    double velocity = 0.0;          // um/sec
    std::int32_t particleCount = 0; // matched particles; 0: never charted
    std::uint8_t marker = 0;        // 0, or 'A'..'Z'
    bool belowResolution = false;   // the particles moved less than their diameter
};
