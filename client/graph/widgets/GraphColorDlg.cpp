/*
 * A dialog that edits a list of graph items one at a time. ShowItem copies the selected item into
 * the colour, style and size controls; StoreInto checks the size and copies the controls back.
 * Changing the data type stores the item being left before the next one is shown. The font is held
 * as settings loaded from the stored defaults and changes only through the font prompt; three
 * read-only fields display it. accept stores the shown item and, when "Save as Default" is
 * checked, saves the font, the background and every item.
 */
#include "graph/widgets/GraphColorDlg.h"

#include "graph/core/PointStyles.h"
#include "graph/widgets/ColorButton.h"

#include "framework/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kNotUnsigned = QStringLiteral("Please enter an unsigned integer.");
}

// The series swatch starts at 0 and receives the first item's colour from ShowItem(0). The
// background swatch starts with the colour passed in.
CGraphColorDlg::CGraphColorDlg(GraphItems& items, ChartColor background, QWidget* parent)
    : QDialog(parent), m_items(items), m_font(ChartFontSettings::Load()),
      m_type(new QComboBox(this)), m_color(new ColorButton(0, this)), m_style(new QComboBox(this)),
      m_size(new QLineEdit(this)), m_background(new ColorButton(background, this)),
      m_face(new QLineEdit(this)), m_styleText(new QLineEdit(this)),
      m_pointSize(new QLineEdit(this)),
      m_save(new QCheckBox(QStringLiteral("Save as Default"), this)) {
    setWindowTitle(QStringLiteral("Graph Colors & Style"));
    // Combo positions equal indexes into m_items, and m_current relies on that.
    for (const CGraphItem& item : m_items)
        m_type->addItem(item.name);
    m_style->addItems(PointStyles::Names());
    m_save->setChecked(true);

    auto* series = new QFormLayout;
    series->addRow(QStringLiteral("Data Type"), m_type);
    series->addRow(QStringLiteral("Color"), m_color);
    series->addRow(QStringLiteral("Data Point Style"), m_style);
    series->addRow(QStringLiteral("Size"), m_size);
    series->addRow(QStringLiteral("Background:"), m_background);

    auto* fontBox = new QGroupBox(QStringLiteral("Font"), this);
    auto* fontForm = new QFormLayout(fontBox);
    // The font fields are display only; the font changes through "Set Font".
    for (QLineEdit* e : {m_face, m_styleText, m_pointSize})
        e->setEnabled(false);
    fontForm->addRow(m_face);
    fontForm->addRow(m_styleText);
    fontForm->addRow(m_pointSize);
    auto* setFont = new QPushButton(QStringLiteral("Set Font"), fontBox);
    fontForm->addRow(setFont);
    connect(setFont, &QPushButton::clicked, this, &CGraphColorDlg::OnSetFont);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGraphColorDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGraphColorDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(series);
    layout->addWidget(fontBox);
    layout->addWidget(m_save);
    layout->addWidget(buttons);

    ShowFont();
    // Item 0 is shown before the combo signal is connected. The index change caused by filling the
    // combo therefore stores nothing into an item.
    ShowItem(0);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Reselecting the item already shown does nothing. This also ends the re-entry caused by
        // resetting the index below.
        if (index == m_current)
            return;
        // If the size is invalid, the combo is put back on the item being edited. Signals are
        // blocked so this handler does not run again, and the bad size stays in the edit for
        // correction.
        if (!StoreInto(m_items[std::size_t(m_current)])) {
            const QSignalBlocker block(m_type);
            m_type->setCurrentIndex(m_current);
            return;
        }
        ShowItem(index);
    });
}

ChartColor CGraphColorDlg::Background() const {
    return m_background->Color();
}

bool CGraphColorDlg::StoreInto(CGraphItem& item) {
    bool ok = false;
    // "12" is accepted; an empty text, "abc" or "-3" fails and shows the warning.
    const uint size = m_size->text().trimmed().toUInt(&ok);
    if (!ok) {
        ShowMessage(kNotUnsigned, PromptIcon::Warning);
        m_size->setFocus();
        return false;
    }
    item.color = m_color->Color();
    item.size = size;
    // The point style is stored as the combo position.
    item.style = m_style->currentIndex();
    return true;
}

void CGraphColorDlg::ShowItem(int index) {
    m_current = index;
    const CGraphItem& item = m_items[std::size_t(index)];
    m_color->SetColor(item.color);
    m_size->setText(QString::number(int(item.size)));
    m_style->setCurrentIndex(PointStyles::Valid(item.style));
}

void CGraphColorDlg::ShowFont() {
    m_face->setText(m_font.faceName);
    m_styleText->setText(m_font.StyleText());
    m_pointSize->setText(QString::number(m_font.size));
}

void CGraphColorDlg::OnSetFont() {
    QFont initial(m_font.faceName, m_font.size);
    initial.setBold(m_font.StyleFlags() & ChartFontSpec::kBold);
    initial.setItalic(m_font.italic != 0);
    const std::optional<QString> chosen = Prompts().ChooseFont(initial.toString());
    QFont font;
    // A cancelled prompt, or a string QFont cannot parse, leaves the font unchanged.
    if (!chosen || !font.fromString(*chosen))
        return;
    m_font.faceName = font.family().left(31);
    // pointSize() is -1 for a font sized in pixels; in that case the previous point size is kept.
    m_font.size = font.pointSize() > 0 ? font.pointSize() : m_font.size;
    m_font.weight = font.bold() ? 700 : 400;
    m_font.italic = font.italic() ? 1 : 0;
    m_font.underline = font.underline() ? 1 : 0;
    // Example: 10 pt gives -(960 + 36) / 72, which is -13 after the integer division.
    m_font.height = -(m_font.size * 96 + 36) / 72; // the font's height in screen pixels
    ShowFont();
}

void CGraphColorDlg::accept() {
    // An invalid size keeps the dialog open.
    if (!StoreInto(m_items[std::size_t(m_current)]))
        return;
    // Without "Save as Default", the changes stay only in the items and in the Font() and
    // Background() values for the caller.
    if (m_save->isChecked()) {
        m_font.Save();
        SaveBackgroundColor(Background());
        for (const CGraphItem& item : m_items)
            item.Save();
    }
    QDialog::accept();
}
