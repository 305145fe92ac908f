// The shaded band of the summary's period on the chart.
#include "graph/widgets/ChartView.h"

#include <qcustomplot.h>

void ChartView::SetPeriodBand(int first, int last) {
    if (first <= 0 || last < first) {
        first = last = 0;
    }
    if (std::pair{first, last} == m_bandRows)
        return;
    m_bandRows = {first, last};
    if (first == 0) {
        if (m_band)
            m_plot->removeItem(m_band);
        m_band = nullptr;
    } else {
        if (!m_band) {
            m_band = new QCPItemRect(m_plot);
            // Behind the series and the grid, over the backdrop.
            m_band->setLayer(QStringLiteral("background"));
            m_band->setPen(Qt::NoPen);
            m_band->setBrush(QColor(70, 130, 220, 45));
            m_band->setSelectable(false);
            for (QCPItemPosition* p : {m_band->topLeft, m_band->bottomRight}) {
                p->setTypeX(QCPItemPosition::ptPlotCoords);
                p->setTypeY(QCPItemPosition::ptAxisRectRatio);
            }
        }
        const double pad = 0.5; // half a second, or half a step of the point axis
        m_band->topLeft->setCoords(KeyOf(first) - pad, 0.0);
        m_band->bottomRight->setCoords(KeyOf(last) + pad, 1.0);
    }
    m_plot->replot();
}
