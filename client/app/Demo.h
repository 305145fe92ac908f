#pragma once

#include "framework/Result.h"

#include <QProcess>
#include <QString>

class TrackingRun;

// The demo that needs no hardware: its own profile DIR/Demo.ini (the user's settings are never
// read or written), the VCE card on the synthetic borescope scene, the compass automatic on
// the compass simulator hmr-sim, which runs as our child on a pseudo-terminal and dies with
// us, and the well DIR/Demo Well.vnl, created the first time.
class Demo {
public:
    // ~/.local/share/Ostrane/demo
    static QString DefaultFolder();

    explicit Demo(const QString& folder);
    // Stops the simulator.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Points the profile at DIR/Demo.ini and writes the demo's settings. Runs before anything
    // reads the profile. Fails (with the reason) when the folder cannot be made.
    Result UseProfile();
    // Starts hmr-sim and stores its terminal as the compass port; a failure gives the reason.
    Result StartCompass();
    // DIR/Demo Well.vnl, created when missing; a failure gives the reason.
    ResultWith<QString> Well();
    void StopCompass();

    // A run of the demo stores the card's settings on first use, as F6 would, so the card's
    // "settings not available" box does not greet a newcomer.
    static void PrepareRun(TrackingRun& run);

    const QString& Folder() const { return m_folder; }
    const QString& CompassPort() const { return m_port; }

private:
    static QString SimulatorProgram();
    static void SeedSeriesStyles();

    QString m_folder;
    QString m_port;
    QProcess m_simulator;
};
