/*
 * Builds the modal tracking settings dialog and moves TrackingParameters between the profile and
 * its controls. exec runs InitDialog first, which loads the profile into m_params and fills every
 * control. On OK, accept has ReadFields parse and range-check each field into a copy, asks before
 * a changed borescope size is kept, then stores the copy and writes it with Save and
 * SaveMeasuring. Any failed check shows a warning through Fail and leaves the dialog open with
 * m_params unchanged. Controls carry their member names as object names, which is how Edit finds
 * them.
 */
#include "tracking/TrackingConfigDialog.h"

#include "framework/Prompts.h"
#include "tracking/ColorWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const kBorescopeWarning =
    "Warning !\nChanging the Borescope Image Size values may yield invalid results !\n"
    "Are you sure you want to change the values?";

// The object name is what Edit looks the control up by, so it must match the member name used
// there.
QLineEdit* MakeEdit(const char* member, int controlId, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(member));
    edit->setProperty("controlId", controlId);
    edit->setMaximumWidth(110);
    return edit;
}

// What a field accepts; the texts are those of the platform's dialog data checks.
enum class FieldKind { Signed, Unsigned, Decimal };

using Range = TrackingParameters::Range;

// Returns the value as a double for every kind so ReadFields can treat all fields alike. Int32 and
// uint32 values are exact in a double.
std::optional<double> ParseField(const QString& text, FieldKind kind) {
    const QString t = text.trimmed();
    bool ok = false;
    switch (kind) {
    case FieldKind::Signed: {
        // The pattern allows only an optional sign and digits, so "12.0", "1e3" or an empty field
        // leaves ok false and is refused.
        static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
        const qlonglong v = re.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
        // toLongLong also fails past 64 bits. Values that fit there but lie outside int32, such as
        // 3000000000, are refused here.
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return static_cast<double>(v);
    }
    case FieldKind::Unsigned: {
        // No minus sign is allowed, so "-1" is refused rather than wrapping to a large unsigned
        // value.
        static const QRegularExpression re(QStringLiteral("^\\+?[0-9]+$"));
        const qulonglong v = re.match(t).hasMatch() ? t.toULongLong(&ok) : 0;
        if (!ok || v > UINT32_MAX)
            return std::nullopt;
        return static_cast<double>(v);
    }
    case FieldKind::Decimal: {
        // The C locale is tried first so "2100.5" always works. The user's locale then gets a
        // chance, so for example "2,5" reads as 2.5 under a comma-decimal locale.
        double v = QLocale::c().toDouble(t, &ok);
        if (!ok)
            v = QLocale().toDouble(t, &ok); // the user's own decimal separator
        // Infinite or NaN results are refused as well.
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        return v;
    }
    }
    return std::nullopt;
}

QString BadFieldText(FieldKind kind) {
    switch (kind) {
    case FieldKind::Signed:
        return QStringLiteral("Enter an integer.");
    case FieldKind::Unsigned:
        return QStringLiteral("Enter a positive integer.");
    case FieldKind::Decimal:
        break;
    }
    return QStringLiteral("Enter a number.");
}

QString RangeText(FieldKind kind, const Range& r) {
    // Fifteen significant digits with 'g' show the bounds without trailing zeros, e.g. 2100 rather
    // than 2100.000000.
    const QString lo = QString::number(r.low, 'g', 15);
    const QString hi = QString::number(r.high, 'g', 15);
    return kind == FieldKind::Decimal
               ? QStringLiteral("Enter a number between %1 and %2.").arg(lo, hi)
               : QStringLiteral("Enter an integer between %1 and %2.").arg(lo, hi);
}

// Same format as the range texts: 2100 shows as "2100" and 2100.5 as "2100.5".
QString Decimal(double v) {
    return QString::number(v, 'g', 15);
}

} // namespace

// All widgets are created with this dialog, or a group inside it, as parent. Qt deletes them with
// the dialog.
TrackingConfigDialog::TrackingConfigDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tracking Configuration"));
    setObjectName(QStringLiteral("TrackingConfigDialog"));

    m_frameDelay = MakeEdit("FrameDelay", 1021, this);
    m_threshold = MakeEdit("Threshold", 1009, this);
    m_minSize = MakeEdit("MinSize", 1011, this);
    m_maxVelocity = MakeEdit("MaxVelocity", 1010, this);
    m_minMatches = MakeEdit("MinMatches", 1012, this);
    m_logDelay = MakeEdit("LogDelay", 32829, this);
    m_width = MakeEdit("Width", 1024, this);
    m_height = MakeEdit("Height", 1025, this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char* label, QLineEdit* edit) {
        auto* l = new QLabel(QLatin1String(label), this);
        l->setBuddy(edit);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    };
    addRow("Capture Delay (milliseconds):", m_frameDelay);
    addRow("Particle Sensitivity:", m_threshold);
    // The hint spans both columns of its own row, between the sensitivity field and the minimum
    // size.
    grid->addWidget(new QLabel(QStringLiteral("(Normal Range: 1000 - 5000)\n"
                                              "(Lower Values = More Particles)"),
                               this),
                    row++, 0, 1, 2, Qt::AlignRight);
    addRow("Minimum Particle Size:", m_minSize);
    addRow("Maximum Velocity:", m_maxVelocity);
    addRow("Minimum Matches:", m_minMatches);
    addRow("Data Point Frequency (seconds):", m_logDelay);

    auto* group = new QGroupBox(QStringLiteral("Borescope Image Size (microns)"), this);
    auto* groupGrid = new QGridLayout(group);
    groupGrid->addWidget(new QLabel(QStringLiteral("Width:"), group), 0, 0);
    groupGrid->addWidget(m_width, 0, 1);
    groupGrid->addWidget(new QLabel(QStringLiteral("Height:"), group), 1, 0);
    groupGrid->addWidget(m_height, 1, 1);

    // Creates a colour swatch in the given member, names it like the edits and returns a row of
    // swatch, label and stretch for the main layout.
    auto swatchRow = [this](CColorWnd*& swatch, const char* name, int id, const char* text) {
        swatch = new CColorWnd(this);
        swatch->setObjectName(QLatin1String(name));
        swatch->setProperty("controlId", id);
        swatch->setFixedSize(32, 20);
        auto* line = new QHBoxLayout;
        line->addWidget(swatch);
        line->addWidget(new QLabel(QLatin1String(text), this));
        line->addStretch();
        return line;
    };
    m_drawLines = new QCheckBox(QStringLiteral("Show Particle Movement Lines"), this);
    m_drawLines->setObjectName(QStringLiteral("DrawLines"));
    m_drawLines->setProperty("controlId", 1028);

    // How pairs are measured.
    auto* measuring = new QGroupBox(QStringLiteral("Measuring"), this);
    auto* measuringGrid = new QGridLayout(measuring);
    m_method = new QComboBox(measuring);
    m_method->setObjectName(QStringLiteral("Method"));
    m_method->addItems({QStringLiteral("Particles (difference of the frames)"),
                        QStringLiteral("Correlation (shift of the whole picture)")});
    m_tone = new QComboBox(measuring);
    m_tone->setObjectName(QStringLiteral("ParticleTone"));
    m_tone->addItems({QStringLiteral("Dark (darker than the water)"),
                      QStringLiteral("Bright (brighter than the water)")});
    m_autoDelay = new QCheckBox(QStringLiteral("Automatic Capture Delay"), measuring);
    m_autoDelay->setObjectName(QStringLiteral("AutoDelay"));
    // MaxDelay lives inside the Measuring group. Edit still finds it because findChild searches
    // recursively by default.
    m_maxDelay = MakeEdit("MaxDelay", 0, measuring);
    auto* methodLabel = new QLabel(QStringLiteral("Method:"), measuring);
    methodLabel->setBuddy(m_method);
    auto* toneLabel = new QLabel(QStringLiteral("Particle Tone:"), measuring);
    toneLabel->setBuddy(m_tone);
    auto* maxDelayLabel = new QLabel(QStringLiteral("Maximum Delay (milliseconds):"), measuring);
    maxDelayLabel->setBuddy(m_maxDelay);
    measuringGrid->addWidget(methodLabel, 0, 0);
    measuringGrid->addWidget(m_method, 0, 1);
    measuringGrid->addWidget(toneLabel, 1, 0);
    measuringGrid->addWidget(m_tone, 1, 1);
    measuringGrid->addWidget(m_autoDelay, 2, 0, 1, 2);
    measuringGrid->addWidget(maxDelayLabel, 3, 0);
    measuringGrid->addWidget(m_maxDelay, 3, 1);
    // The tone matters to the difference method only.
    connect(m_method, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_tone->setEnabled(index == int(MeasureMethod::Particles)); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TrackingConfigDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TrackingConfigDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(group);
    layout->addLayout(swatchRow(m_alpha, "AlphaColor", 1054, "Alpha Particle Color"));
    layout->addLayout(swatchRow(m_beta, "BetaColor", 1055, "Beta Particle Color"));
    layout->addWidget(m_drawLines);
    layout->addWidget(measuring);
    layout->addWidget(buttons);
}

QLineEdit* TrackingConfigDialog::Edit(const QString& member) const {
    // Returns nullptr when no QLineEdit has that object name.
    return findChild<QLineEdit*>(member);
}

void TrackingConfigDialog::InitDialog() {
    // The loaded width and height are kept apart from m_params so accept can tell whether the user
    // changed the borescope size.
    m_params.Load();
    m_loadedWidth = m_params.Width;
    m_loadedHeight = m_params.Height;
    m_frameDelay->setText(QString::number(m_params.FrameDelay));
    m_threshold->setText(QString::number(m_params.Threshold));
    m_minSize->setText(QString::number(m_params.MinSize));
    m_maxVelocity->setText(QString::number(m_params.MaxVelocity));
    m_minMatches->setText(QString::number(m_params.MinMatches));
    m_logDelay->setText(QString::number(m_params.LogDelay));
    // The field of view is shown with up to 15 significant digits, so a loaded value reappears
    // unchanged.
    m_width->setText(Decimal(m_params.Width));
    m_height->setText(Decimal(m_params.Height));
    m_alpha->SetColor(m_params.AlphaColor);
    m_beta->SetColor(m_params.BetaColor);
    m_drawLines->setChecked(m_params.DrawLines != 0);
    m_method->setCurrentIndex(int(m_params.Method));
    m_tone->setCurrentIndex(int(m_params.Tone));
    m_autoDelay->setChecked(m_params.AutoDelay != 0);
    m_maxDelay->setText(QString::number(m_params.MaxDelay));
    // Needed because setCurrentIndex emits nothing when the index is already the current one, e.g.
    // 0 on the first run.
    m_tone->setEnabled(m_params.Method == MeasureMethod::Particles);
}

int TrackingConfigDialog::exec() {
    // Reloading on every run discards edits left over from an earlier cancelled run.
    InitDialog();
    return QDialog::exec();
}

// Returns false so a check can end with "return Fail(...)". The focused, selected field lets the
// user retype at once.
bool TrackingConfigDialog::Fail(QLineEdit* edit, const QString& message) {
    Prompts().Message(message, PromptButtons::Ok, PromptIcon::Warning);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool TrackingConfigDialog::ReadFields(TrackingParameters& out) {
    struct Rule {
        QLineEdit* edit;
        FieldKind kind;
        std::optional<Range> range;
        double* value;
    };
    double frameDelay = 0, threshold = 0, minSize = 0, maxVelocity = 0, minMatches = 0,
           logDelay = 0, width = 0, height = 0, maxDelay = 0;
    // Fields are checked in on-screen order and the first bad one stops the check. MaxVelocity and
    // MinMatches only need to parse as unsigned integers.
    const Rule rules[] = {
        {m_frameDelay, FieldKind::Signed, TrackingParameters::kFrameDelayRange, &frameDelay},
        {m_threshold, FieldKind::Signed, TrackingParameters::kThresholdRange, &threshold},
        {m_minSize, FieldKind::Unsigned, TrackingParameters::kMinSizeRange, &minSize},
        {m_maxVelocity, FieldKind::Unsigned, std::nullopt, &maxVelocity},
        {m_minMatches, FieldKind::Unsigned, std::nullopt, &minMatches},
        {m_logDelay, FieldKind::Unsigned, TrackingParameters::kLogDelayRange, &logDelay},
        {m_width, FieldKind::Decimal, TrackingParameters::kMicronsRange, &width},
        {m_height, FieldKind::Decimal, TrackingParameters::kMicronsRange, &height},
        {m_maxDelay, FieldKind::Signed, TrackingParameters::kFrameDelayRange, &maxDelay},
    };
    for (const Rule& r : rules) {
        const std::optional<double> v = ParseField(r.edit->text(), r.kind);
        if (!v)
            return Fail(r.edit, BadFieldText(r.kind));
        if (r.range && !r.range->Holds(*v))
            return Fail(r.edit, RangeText(r.kind, *r.range));
        *r.value = *v;
    }
    // out is written only once every field has parsed and passed its range, so a bad field leaves
    // it untouched.
    out.FrameDelay = static_cast<std::int32_t>(frameDelay);
    out.Threshold = static_cast<std::int32_t>(threshold);
    out.MinSize = static_cast<std::uint32_t>(minSize);
    out.MaxVelocity = static_cast<std::uint32_t>(maxVelocity);
    out.MinMatches = static_cast<std::uint32_t>(minMatches);
    out.LogDelay = static_cast<std::uint32_t>(logDelay);
    out.Width = width;
    out.Height = height;
    out.DrawLines = m_drawLines->isChecked() ? 1 : 0;
    out.MaxDelay = static_cast<std::int32_t>(maxDelay);
    out.AutoDelay = m_autoDelay->isChecked() ? 1 : 0;
    // Any index other than the correlation item, including -1 for no selection, gives Particles.
    // The tone likewise falls back to Dark.
    out.Method = m_method->currentIndex() == int(MeasureMethod::Correlation)
                     ? MeasureMethod::Correlation
                     : MeasureMethod::Particles;
    out.Tone = m_tone->currentIndex() == int(ParticleTone::Bright) ? ParticleTone::Bright
                                                                   : ParticleTone::Dark;
    // This needs AutoDelay, MaxDelay and FrameDelay all set in out, which is why it comes after
    // them. The message is reported at the Maximum Delay field.
    if (const QString problem = out.DelayProblem(); !problem.isEmpty())
        return Fail(m_maxDelay, problem);
    return true;
}

void TrackingConfigDialog::accept() {
    // A copy is edited so a failed check, which returns without closing, leaves m_params as
    // loaded.
    TrackingParameters edited = m_params;
    if (!ReadFields(edited))
        return;
    // The comparison is exact on the parsed doubles, so retyping 2100 as "2100.00" asks nothing.
    if ((edited.Width != m_loadedWidth || edited.Height != m_loadedHeight) &&
        !AskYesNo(QLatin1String(kBorescopeWarning), PromptIcon::Warning)) {
        // Declining keeps the loaded size, but the other edits are still saved and the dialog
        // closes.
        edited.Width = m_loadedWidth;
        edited.Height = m_loadedHeight;
    }
    edited.AlphaColor = m_alpha->Color();
    edited.BetaColor = m_beta->Color();
    m_params = edited;
    // Save leaves out the method, tone and automatic delay settings, so SaveMeasuring must follow
    // to store them.
    m_params.Save();
    m_params.SaveMeasuring();
    QDialog::accept();
}
