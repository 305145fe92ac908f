/*
 * Writes a recording folder for tests. For each frame it renders the scene at that frame's stamp,
 * packs the grey image into bitmap file bytes, writes the file under the name RecordingWriter
 * gives, and adds it to the writer's index, which Flush writes at the end. Returns false at the
 * first folder, file or flush failure and may leave a partial folder behind.
 */
#pragma once

// A small recording folder of the synthetic scene, written as ostrane-cli grab --out writes
// one: frames of the flow the settings give, `intervalMs` apart, and the index.
#include "devices/BorescopeScene.h"
#include "devices/PackedDib.h"
#include "devices/Recording.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace recordingtest {

inline bool MakeRecording(const QString& folder, int frames, SceneSettings scene = {},
                          std::uint32_t intervalMs = 33,
                          std::vector<std::pair<std::string, std::string>> settings = {}) {
    if (!QDir().mkpath(folder))
        return false;
    // A zero seed becomes a fixed nonzero one, so recordings made with default scene settings all
    // use the same seed.
    if (scene.seed == 0)
        scene.seed = 4711;
    BorescopeScene borescope(scene);
    RecordingWriter writer(folder.toStdString(), 1'700'000'000'000, std::move(settings));
    std::vector<std::uint8_t> grey;
    for (int i = 0; i < frames; ++i) {
        // Stamps start at 5000 and step by intervalMs, while file numbers start at 1. With the
        // default of 33, frames one to three get 5000, 5033 and 5066.
        const std::uint32_t stamp = 5000 + std::uint32_t(i) * intervalMs;
        borescope.Capture(stamp, BorescopeScene::kWidth, BorescopeScene::kHeight, grey);
        const std::vector<std::uint8_t> bytes = BitmapFileBytes(PackedDib::FromGrey(
            grey, BorescopeScene::kWidth, BorescopeScene::kHeight, PackedDib::Color32k));
        const std::string name = RecordingWriter::FrameFileName(i + 1, stamp);
        QFile file(QDir(folder).filePath(QString::fromStdString(name)));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
                qint64(bytes.size()))
            return false;
        writer.Add(stamp, name);
    }
    return writer.Flush().ok;
}

} // namespace recordingtest
