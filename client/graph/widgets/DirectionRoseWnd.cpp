/*
 * A window that draws a direction rose, plus the function that opens it. A combo of sector widths
 * and a velocity check box feed a callback, which builds a Rose::Picture; RoseWidget keeps that
 * picture and paints it scaled to its rectangle. ShowDirectionRose keeps at most one window per
 * pane, as a named direct child. On first use it creates the window with a callback that reads the
 * pane's model and stored summary period on every refresh; on later calls it refreshes and raises
 * the existing window.
 */
#include "graph/widgets/DirectionRoseWnd.h"

#include "graph/widgets/ChartPane.h"
#include "graph/widgets/RosePainter.h"

#include "framework/Logger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

RoseWidget::RoseWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(280, 280);
    // The window background is filled white from the palette before each paint, so the rose is
    // drawn on white.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void RoseWidget::SetPicture(const Rose::Picture& picture) {
    m_picture = picture;
    // update() only schedules a repaint; paintEvent then draws whatever picture is stored at that
    // moment.
    update();
}

void RoseWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RosePainter::Draw(painter, QRectF(rect()), m_picture.rose, m_picture.notes);
}

DirectionRoseWnd::DirectionRoseWnd(std::function<Rose::Picture(int, bool)> make,
                                   const QString& wellName, QWidget* parent)
    : QWidget(parent, Qt::Window), m_make(std::move(make)) {
    setWindowTitle(QStringLiteral("Direction Rose - %1").arg(wellName));
    m_sector = new QComboBox(this);
    // Each entry carries its degrees as item data, which Refresh reads back through currentData.
    for (int degrees : Rose::kSectorChoices)
        m_sector->addItem(QStringLiteral("%1 degrees").arg(degrees), degrees);
    m_sector->setCurrentIndex(1);
    m_byVelocity = new QCheckBox(QStringLiteral("Length by summed &velocity"), this);
    m_rose = new RoseWidget(this);
    auto* bar = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Sectors:"), this);
    label->setBuddy(m_sector);
    bar->addWidget(label);
    bar->addWidget(m_sector);
    bar->addWidget(m_byVelocity);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_rose, 1);
    // currentIndexChanged passes an index that Refresh, which takes no arguments, ignores. Any
    // change to either control rebuilds the picture through m_make.
    connect(m_sector, &QComboBox::currentIndexChanged, this, &DirectionRoseWnd::Refresh);
    connect(m_byVelocity, &QCheckBox::toggled, this, &DirectionRoseWnd::Refresh);
    resize(460, 500);
    // The first picture is built during construction, so `make` must already work here.
    Refresh();
}

void DirectionRoseWnd::Refresh() {
    m_rose->SetPicture(m_make(m_sector->currentData().toInt(), m_byVelocity->isChecked()));
}

DirectionRoseWnd* ShowDirectionRose(IChartPane& form) {
    // One window per pane, found again by its name.
    const QString name = QStringLiteral("DirectionRoseWnd");
    QWidget* owner = form.PaneWidget();
    // Only direct children of the pane are searched, by the object name set below.
    auto* wnd = owner->findChild<DirectionRoseWnd*>(name, Qt::FindDirectChildrenOnly);
    if (!wnd) {
        // The window is the pane's child, so the pane outlives it; the guard covers the
        // window's last refresh while the pane is being taken down.
        QPointer<QWidget> alive(owner);
        IChartPane* pane = &form;
        wnd = new DirectionRoseWnd(
            [alive, pane](int sector, bool byVelocity) {
                if (!alive)
                    return Rose::Picture();
                // A pane without a file name has no stored period, so an empty SummaryPeriod is
                // used. A read that fails is logged as a warning, and the rose is still built from
                // the result's value.
                const ResultWith<SummaryPeriod> period =
                    pane->ModelFileName().isEmpty()
                        ? ResultWith<SummaryPeriod>::Success(SummaryPeriod())
                        : Period::Read(Period::FileFor(pane->ModelFileName()));
                if (!period.result.ok)
                    LogReport("DirectionRose", CLogger::Warn, period.result.message);
                return Rose::OfWell(pane->Model().table, period.value, pane->Well(), sector,
                                    byVelocity);
            },
            form.Well().name, owner);
        wnd->setObjectName(name);
        // Closing deletes the window, so the next call finds no child and creates a new one.
        wnd->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // An existing window is redrawn, because the pane's graph may have changed since it was
        // opened.
        wnd->Refresh();
    }
    wnd->show();
    wnd->raise();
    return wnd;
}
