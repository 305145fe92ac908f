#pragma once

#include "devices/BorescopeScene.h"
#include "devices/FrameSource.h"
#include "devices/VideoDevices.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVidCard;
class QComboBox;
class QWidget;

// One line of the picture source list and the source it stands for.
struct VideoSourceChoice {
    QString text;
    FrameSourceSettings settings;
    bool asksForRecording = false; // "Recording...": the recording is chosen on OK
};

// The lines of the list: each camera ("name (driver version)  /dev/videoN", kept by its first
// stable name where it has one, so that the choice survives plugging it in elsewhere), then
// "Recording..." and "Synthetic scene".
std::vector<VideoSourceChoice> VideoSourceChoices(const std::vector<VideoDevices::Camera>& cameras);

// The recording a chosen file stands for: the grab folder of its "index.txt" or of one of its
// frame files, else the file as a video.
FrameSourceSettings RecordingChoice(const QString& path);

// "Select Video Driver": where the capture card takes its pictures from. The line of the
// current source is selected on opening. OK on "Recording..." asks for the recording with a
// file dialog (Cancel there leaves this dialog open).
class CVidDrvrCnfgDlg : public QDialog {
    Q_OBJECT
public:
    CVidDrvrCnfgDlg(const std::vector<VideoDevices::Camera>& cameras,
                    const FrameSourceSettings& current, QWidget* parent = nullptr);

    QComboBox* DriverList() const { return m_list; }
    // The source chosen with OK.
    const FrameSourceSettings& Choice() const { return m_choice; }
    void accept() override;

private:
    QComboBox* m_list;
    std::vector<VideoSourceChoice> m_choices;
    FrameSourceSettings m_choice;
};

// What the "&Driver" command works with: the dialog (nothing for Cancel), shown with the
// source in use, and the maker of a chosen source.
struct VideoSourceCommand {
    std::function<std::optional<FrameSourceSettings>(const FrameSourceSettings& current)> choose;
    std::function<std::unique_ptr<FrameSource>(const FrameSourceSettings&)> make;
};

// The "&Driver" command of the tracking view. A choice other than the source in use (the
// profile's "Source") is opened first: when it cannot be, its reason is shown (the camera's
// own words, "/dev/video1 does not exist") and the dialog comes again, while the card keeps
// its source; once it opens, it is stored in the profile and connected to `card` at once
// (without a card yet, the card made next takes it from the profile). True when the source
// changed.
bool RunVideoSourceCommand(CVidCard* card, const VideoSourceCommand& command);

// The same with the dialog over the machine's cameras and the given synthetic scene.
bool RunVideoDriverCommand(CVidCard* card, const SceneSettings& scene, QWidget* parent);
