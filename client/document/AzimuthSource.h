#pragma once

#include <QString>

// Where the document gets the borescope's azimuth from: the compass model, or a stand-in.
class IAzimuthSource {
public:
    virtual ~IAzimuthSource() = default;
    // Degrees from 0 to 360, or a negative value when there is no reading.
    virtual double GetAzimuth() = 0;
    // Why there is no reading (shown by the read-out instead of the azimuth).
    virtual QString StatusText() const = 0;
    // True when the azimuth is measured (a compass in automatic mode): without a reading
    // there is no direction, and a measurement is not logged. A set azimuth never needs one.
    virtual bool NeedsReading() const { return false; }
};
