/*
 * Implements the prompt service with Qt's modal boxes and standard dialogs, each one centred on
 * the widget the parent function returns or, without a function, on the active window. Message
 * maps the icon and button set onto a QMessageBox, logs the first line of its text at Debug, and
 * maps the clicked button back to an answer. Open and save share one file-dialog helper. Colours
 * are converted between 0x00BBGGRR and QColor, and fonts travel as description strings.
 */
#include "framework/QtPrompts.h"

#include "framework/Logger.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

QtPrompts::QtPrompts(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

// The parent is looked up again for each dialog, so it follows whichever window is in use; a null
// result gives a dialog without a parent.
QWidget* QtPrompts::Parent() const {
    if (m_parent)
        return m_parent();
    return QApplication::activeWindow();
}

PromptAnswer QtPrompts::Message(const QString& text, PromptButtons buttons, PromptIcon icon) {
    QMessageBox box(Parent());
    box.setWindowTitle(QString::fromLatin1(kPromptCaption));
    box.setText(text);
    switch (icon) {
    case PromptIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    }
    // The diagnostic log tells what the program waits for while a box is up.
    LogReport("Prompts", CLogger::Debug,
              QStringLiteral("Box shown: %1").arg(text.section(QLatin1Char('\n'), 0, 0)));
    // exec blocks until the box closes. Any result other than Ok, Yes or No, such as Cancel or a
    // box closed without a button, becomes the negative answer of the button set.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
}

namespace {
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& r, bool save) {
    QFileDialog dlg(parent, r.title, r.directory, r.filter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a name that does not exist yet; opening accepts only one existing file.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.proposedName.isEmpty())
        dlg.selectFile(r.proposedName);
    if (save && !r.confirmOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog, or one with no selection, gives no name; otherwise only the first
    // selected file is returned.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}
} // namespace

std::optional<QString> QtPrompts::OpenFileName(const FileDialogRequest& request) {
    return RunFileDialog(Parent(), request, false);
}

std::optional<QString> QtPrompts::SaveFileName(const FileDialogRequest& request) {
    return RunFileDialog(Parent(), request, true);
}

std::optional<std::uint32_t> QtPrompts::ChooseColor(std::uint32_t initial) {
    // Unpacks the low three bytes; for example 0x00336699 gives red 0x99, green 0x66 and blue
    // 0x33, and the top byte is ignored.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(start, Parent());
    // getColor returns an invalid colour when the user cancels.
    if (!c.isValid())
        return std::nullopt;
    // Repacks the colour in the same byte order; alpha is dropped.
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

std::optional<QString> QtPrompts::ChooseFont(const QString& initialDescription) {
    QFont start;
    // An empty description starts from the default QFont.
    if (!initialDescription.isEmpty())
        start.fromString(initialDescription);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, Parent());
    // ok stays false when the user cancels the dialog.
    if (!ok)
        return std::nullopt;
    return f.toString();
}
