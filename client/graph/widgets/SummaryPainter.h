#pragma once

#include "framework/ReportFont.h"
#include "graph/core/DirectionRose.h"
#include "graph/core/SummaryPage.h"

#include <QFont>

class QPainter;

// The report font as a font for a printer's painter: its height is in printer pixels.
QFont ToQFont(const ReportFont& font);

// Draws the summary page with a painter on a page (a printer, a PDF writer, an image), in the
// device's units: the page is as wide as the device. The report font is used only when one
// has been chosen; otherwise the painter's current font. The painter's state is kept.
// Returns the layout drawn.
SummaryPageLayout DrawSummaryPage(QPainter& painter, const ChartWell& well,
                                  const SummaryFigures& figures, const ReportFont& font,
                                  const VelocityUnits& units = {},
                                  const Rose::Picture* rose = nullptr);
