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
        m_band->topLeft->setCoords(first - 0.5, 0.0);
        m_band->bottomRight->setCoords(last + 0.5, 1.0);
    }
    m_plot->replot();
}
