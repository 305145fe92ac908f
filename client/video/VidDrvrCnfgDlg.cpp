/*
 * Offers the picture sources as one list: the cameras found come first, then a recording line,
 * then the synthetic scene. It also runs the command that switches the card to the chosen source.
 * The dialog preselects the line of the current settings and, for the recording line, asks for a
 * file before it closes. RunVideoSourceCommand ties choosing and opening together: it shows the
 * dialog again after a source fails to open, stores only a source that opened, and then hands it
 * to the card.
 */
#include "video/VidDrvrCnfgDlg.h"

#include "framework/Prompts.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Tells whether two settings name the same source: cameras are compared by device name and
// recordings by path, and any two scenes count as the same.
bool SameSource(const FrameSourceSettings& a, const FrameSourceSettings& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case FrameSourceSettings::Kind::Camera:
        return a.device == b.device;
    case FrameSourceSettings::Kind::Recording:
        return a.RecordingPath() == b.RecordingPath();
    case FrameSourceSettings::Kind::Scene:
        break;
    }
    return true;
}

// The line that stands for `current`: its camera (by any of its names), else "Recording..."
// for a recording, else the scene.
int LineOf(const std::vector<VideoSourceChoice>& choices,
           const std::vector<VideoDevices::Camera>& cameras, const FrameSourceSettings& current) {
    using Kind = FrameSourceSettings::Kind;
    // Cameras are searched only for camera settings, and line n is camera n because the cameras
    // come first. A saved device matches by its path or by any of its stable names.
    for (std::size_t n = 0; n < cameras.size() && current.kind == Kind::Camera; ++n) {
        const auto& names = cameras[n].stableNames;
        if (cameras[n].path == current.device ||
            std::find(names.begin(), names.end(), current.device) != names.end())
            return static_cast<int>(n);
    }
    // A camera that is no longer present falls through to this loop and selects the scene line;
    // the result is -1 only when no line fits.
    for (std::size_t n = 0; n < choices.size(); ++n)
        if (current.kind == Kind::Recording ? choices[n].asksForRecording
                                            : choices[n].settings.kind == Kind::Scene)
            return static_cast<int>(n);
    return -1;
}

} // namespace

std::vector<VideoSourceChoice>
VideoSourceChoices(const std::vector<VideoDevices::Camera>& cameras) {
    std::vector<VideoSourceChoice> choices;
    for (const VideoDevices::Camera& camera : cameras) {
        VideoSourceChoice choice;
        const VideoDevices::Description& d = camera.description;
        choice.text = QStringLiteral("%1 (%2 %3)  %4")
                          .arg(QString::fromStdString(d.card), QString::fromStdString(d.driver),
                               QString::fromStdString(VideoDevices::VersionText(d.version)),
                               QString::fromStdString(camera.path));
        choice.settings.kind = FrameSourceSettings::Kind::Camera;
        // The first stable name is stored in preference to the path, and LineOf accepts either
        // when it matches the setting back to a line.
        choice.settings.device =
            camera.stableNames.empty() ? camera.path : camera.stableNames.front();
        choices.push_back(std::move(choice));
    }
    VideoSourceChoice recording;
    recording.text = QStringLiteral("Recording...");
    recording.settings.kind = FrameSourceSettings::Kind::Recording;
    recording.asksForRecording = true;
    choices.push_back(std::move(recording));
    VideoSourceChoice scene;
    scene.text = QStringLiteral("Synthetic scene");
    choices.push_back(std::move(scene));
    return choices;
}

FrameSourceSettings RecordingChoice(const QString& path) {
    FrameSourceSettings s;
    s.kind = FrameSourceSettings::Kind::Recording;
    const QFileInfo info(path);
    const QString name = info.fileName().toLower();
    // A picture folder is recognised by its index file: picking index.txt, or a .bmp with an
    // index.txt beside it, selects the whole folder, and case is ignored. For example,
    // /data/run/frame7.bmp next to /data/run/index.txt gives the folder /data/run.
    const bool inFolder =
        name == QLatin1String("index.txt") || (name.endsWith(QLatin1String(".bmp")) &&
                                               QFileInfo::exists(info.dir().filePath("index.txt")));
    // A directory is taken as a folder itself; any other file, such as a video, is played as a
    // single file.
    if (info.isDir())
        s.folder = QDir::cleanPath(info.absoluteFilePath()).toStdString();
    else if (inFolder)
        s.folder = info.absolutePath().toStdString();
    else
        s.file = info.absoluteFilePath().toStdString();
    return s;
}

CVidDrvrCnfgDlg::CVidDrvrCnfgDlg(const std::vector<VideoDevices::Camera>& cameras,
                                 const FrameSourceSettings& current, QWidget* parent)
    : QDialog(parent), m_list(new QComboBox(this)), m_choices(VideoSourceChoices(cameras)),
      m_choice(current) {
    setWindowTitle(QStringLiteral("Select Video Driver"));
    m_list->setObjectName(QStringLiteral("1029"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available Drivers"), this));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVidDrvrCnfgDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVidDrvrCnfgDlg::reject);
    layout->addWidget(buttons);

    // The item data holds the choice's index. The tooltips list a camera's stable names one per
    // line, or show the path of the recording in use on the recording line.
    for (std::size_t n = 0; n < m_choices.size(); ++n) {
        m_list->addItem(m_choices[n].text, static_cast<int>(n));
        if (n < cameras.size()) {
            QStringList names;
            for (const std::string& name : cameras[n].stableNames)
                names << QString::fromStdString(name);
            m_list->setItemData(static_cast<int>(n), names.join('\n'), Qt::ToolTipRole);
        } else if (m_choices[n].asksForRecording &&
                   current.kind == FrameSourceSettings::Kind::Recording) {
            m_list->setItemData(static_cast<int>(n),
                                QString::fromStdString(current.RecordingPath()), Qt::ToolTipRole);
        }
    }
    // With no matching line the index is -1, and nothing shows as chosen.
    m_list->setCurrentIndex(LineOf(m_choices, cameras, current));
    m_list->setMinimumContentsLength(40);
}

void CVidDrvrCnfgDlg::accept() {
    const int line = m_list->currentIndex();
    if (line < 0)
        return; // nothing chosen: the dialog stays
    const VideoSourceChoice& choice = m_choices[static_cast<std::size_t>(line)];
    if (!choice.asksForRecording) {
        m_choice = choice.settings;
        QDialog::accept();
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Recording");
    request.filter = QStringLiteral("Recordings (index.txt *.bmp *.mp4 *.avi *.mkv *.mov "
                                    "*.webm);;All Files (*)");
    // The file dialog opens in the folder of the recording in use, if there is one.
    if (m_choice.kind == FrameSourceSettings::Kind::Recording)
        request.directory = QFileInfo(QString::fromStdString(m_choice.RecordingPath())).path();
    const std::optional<QString> path = Prompts().OpenFileName(request);
    // Cancelling the file dialog keeps the driver dialog open on its list.
    if (!path || path->isEmpty())
        return;
    m_choice = RecordingChoice(*path);
    // RecordingChoice does not set looping, so the stored setting carries over.
    m_choice.loop = ReadFrameSourceSettings().loop;
    QDialog::accept();
}

bool RunVideoSourceCommand(CVidCard* card, const VideoSourceCommand& command) {
    const FrameSourceSettings inUse = ReadFrameSourceSettings();
    FrameSourceSettings shown = inUse;
    for (;;) {
        // Each pass shows the last choice, so after a failed open the dialog reopens on it.
        // Cancelling, or choosing the source already in use, ends with false and changes nothing.
        const std::optional<FrameSourceSettings> choice = command.choose(shown);
        if (!choice || SameSource(*choice, inUse))
            return false;
        shown = *choice;
        // Opened here first, so that a source that does not open never replaces one that
        // works; the card opens it again as it connects it.
        std::shared_ptr<FrameSource> source = command.make(*choice);
        if (const Result opened = source->Open(); !opened.ok) {
            ShowError(opened.message);
            continue;
        }
        source->Close();
        // The choice is stored even when the card is null; in that case nothing else changes.
        StoreFrameSourceSettings(*choice);
        if (card)
            card->ConnectSource(std::move(source));
        return true;
    }
}

bool RunVideoDriverCommand(CVidCard* card, const SceneSettings& scene, QWidget* parent) {
    // The cameras are listed once, so every pass of the dialog shows the same list. The lambdas
    // capture by reference, which holds because RunVideoSourceCommand calls them before this
    // function returns.
    const std::vector<VideoDevices::Camera> cameras = VideoDevices::ListCameras();
    VideoSourceCommand command;
    command.choose = [&](const FrameSourceSettings& current) -> std::optional<FrameSourceSettings> {
        CVidDrvrCnfgDlg dialog(cameras, current, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Choice();
    };
    command.make = [&scene](const FrameSourceSettings& settings) {
        return MakeFrameSource(settings, scene);
    };
    return RunVideoSourceCommand(card, command);
}
