#pragma once

#include "devices/Recording.h"

#include <memory>
#include <string>

// A video file as a recording, decoded with FFmpeg (libavformat, libavcodec, libswscale): the
// presentation times of its frames are the stamps; each frame is scaled to cover 320 by 240
// keeping its aspect ratio, cropped about its centre and converted to 5-5-5. A failure says in
// clear text why for a file that holds no video FFmpeg can decode.
ResultWith<std::unique_ptr<Recording>> OpenVideoFile(const std::string& path);
