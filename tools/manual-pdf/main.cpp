// manual-pdf: turns the user manual (Markdown, pictures beside it) into the PDF that Help
// opens. Qt alone: the Markdown is read into a text document and printed to a PDF writer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: manual-pdf MANUAL.md OUTPUT.pdf\n");
        return 2;
    }
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manual-pdf: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    // The width of an A4 page's text between 20 mm margins, in the document's pixels.
    constexpr int kTextWidth = 470;
    QTextDocument manual;
    // Pictures are named relative to the manual's folder.
    manual.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args.at(1)).absolutePath() + QLatin1Char('/')));
    manual.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString text = QString::fromUtf8(source.readAll());
    // The text first: setting it clears the document's resources.
    manual.setMarkdown(text);
    // Every picture is loaded up front, so that a missing one fails the build instead of
    // leaving a hole in the manual. It is registered under the name the text uses.
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
    const QDir folder = QFileInfo(args.at(1)).absoluteDir();
    for (auto it = picture.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        QImage image(folder.filePath(name));
        if (image.isNull()) {
            std::fprintf(stderr, "manual-pdf: cannot read the picture %s\n", qPrintable(name));
            return 1;
        }
        // Wider pictures are scaled to the width of the printed text.
        if (image.width() > kTextWidth)
            image = image.scaledToWidth(kTextWidth, Qt::SmoothTransformation);
        manual.addResource(QTextDocument::ImageResource, QUrl(name), image);
        manual.addResource(QTextDocument::ImageResource, manual.baseUrl().resolved(QUrl(name)),
                           image);
    }
    manual.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Ostrane manual"));

    QPdfWriter pdf(args.at(2));
    pdf.setTitle(QStringLiteral("Ostrane manual"));
    pdf.setCreator(QStringLiteral("Ostrane"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    manual.print(&pdf);
    if (!QFileInfo(args.at(2)).isFile() || QFileInfo(args.at(2)).size() == 0) {
        std::fprintf(stderr, "manual-pdf: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
