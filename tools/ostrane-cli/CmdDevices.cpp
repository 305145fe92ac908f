// ostrane-cli devices [--json]: the cameras and serial ports of this machine, as the Select
// Video Driver and compass dialogs list them.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "compass/SerialPorts.h"
#include "devices/VideoDevices.h"

#include <QJsonArray>

namespace {

// The device lists hold std::string; fromStdString reads them as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

int RunDevices(const QStringList& args) {
    bool json = false;
    CliOptions::Parser parser(QStringLiteral("devices"));
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("print one JSON object a device"));
    // No positional call and no list passed, so the count is 0 and any word that is not an option
    // is refused.
    if (const auto done = parser.Read(args))
        return *done;

    // Both lists are read once before any output, so the cameras and ports printed come from the
    // same listing.
    const std::vector<VideoDevices::Camera> cameras = VideoDevices::ListCameras();
    const std::vector<std::string> ports = PresentSerialDevices();
    // JSON mode prints one object per line, cameras first, then ports, with no headings or "none"
    // lines; a machine with neither prints nothing.
    if (json) {
        for (const VideoDevices::Camera& camera : cameras) {
            QJsonArray stable;
            for (const std::string& name : camera.stableNames)
                stable.append(Text(name));
            // The result of CliOut is not checked here; once output fails, later lines are dropped
            // and the program ends with Failure as Cli.h describes.
            CliOut(QString::fromUtf8(CliFormat::JsonObject(
                {{QLatin1String("kind"), QStringLiteral("camera")},
                 {QLatin1String("device"), Text(camera.path)},
                 {QLatin1String("name"), Text(camera.description.card)},
                 {QLatin1String("driver"),
                  Text(camera.description.driver + ' ' +
                       VideoDevices::VersionText(camera.description.version))},
                 {QLatin1String("stableNames"), stable}})));
        }
        for (const std::string& port : ports)
            CliOut(QString::fromUtf8(
                CliFormat::JsonObject({{QLatin1String("kind"), QStringLiteral("serial")},
                                       {QLatin1String("device"), Text(port)}})));
        return CliExit::Ok;
    }
    CliOut(QStringLiteral("Cameras (Video4Linux capture devices):"));
    // Printed so that an empty list still shows under its heading.
    if (cameras.empty())
        CliOut(QStringLiteral("  none"));
    for (const VideoDevices::Camera& camera : cameras) {
        CliOut(QStringLiteral("  %1  %2 (%3 %4)")
                   .arg(Text(camera.path), Text(camera.description.card),
                        Text(camera.description.driver),
                        Text(VideoDevices::VersionText(camera.description.version))));
        // Each stable name goes on its own, more deeply indented line under its camera.
        for (const std::string& name : camera.stableNames)
            CliOut(QStringLiteral("      %1").arg(Text(name)));
    }
    CliOut(QStringLiteral("Serial ports:"));
    if (ports.empty())
        CliOut(QStringLiteral("  none"));
    for (const std::string& port : ports)
        CliOut(QStringLiteral("  %1").arg(Text(port)));
    return CliExit::Ok;
}

// Registered while the program's statics are set up; the name must match the Parser's "devices"
// for --help and refusals to find this synopsis.
const CliRegistration registration({
    QStringLiteral("devices"),
    QStringLiteral("devices [--json]"),
    QStringLiteral("lists the cameras and serial ports of this machine"),
    RunDevices,
});

} // namespace
