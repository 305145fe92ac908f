#pragma once

#include <QString>

// The file formats the graph and the summary page are written in, chosen by the file name's
// extension without regard to case. An extension that names no supported format gives JPEG;
// a name never holds bytes of another format than the one it names.
enum class ImageFormat { Jpeg, Bmp, Png, Svg, Pdf, Wmf };

namespace ImageFormats {

ImageFormat ForPath(const QString& path);
// The Qt image writer's name of a raster format; empty for the vector formats.
const char* RasterName(ImageFormat format);

// The save dialogs' filters: the summary page ("wellsumm") and the graph.
QString SummaryFilter();
QString GraphFilter();

} // namespace ImageFormats
