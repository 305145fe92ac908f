/*
 * Maps a file name to an image format by its lowercased suffix, and gives the Qt writer name of
 * each raster format and the filter strings of the two save dialogs.
 */
#include "graph/core/ImageFormats.h"

#include <QFileInfo>

ImageFormat ImageFormats::ForPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp"))
        return ImageFormat::Bmp;
    if (ext == QLatin1String("png"))
        return ImageFormat::Png;
    if (ext == QLatin1String("svg"))
        return ImageFormat::Svg;
    if (ext == QLatin1String("pdf"))
        return ImageFormat::Pdf;
    if (ext == QLatin1String("wmf"))
        return ImageFormat::Wmf;
    // Everything else lands here as JPEG: "jpg", "jpeg", "tiff" or a name with no suffix.
    return ImageFormat::Jpeg;
}

const char* ImageFormats::RasterName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Png:
        return "PNG";
    // Svg, Pdf and Wmf have no raster writer name.
    default:
        return "";
    }
}

QString ImageFormats::SummaryFilter() {
    return QStringLiteral("JPEG (*.jpg);;Bitmap (*.bmp);;PNG (*.png)");
}

QString ImageFormats::GraphFilter() {
    return QStringLiteral("JPEG (*.jpg);;Bitmap (*.bmp);;Metafile (*.wmf);;PNG (*.png);;"
                          "SVG (*.svg);;PDF (*.pdf)");
}
