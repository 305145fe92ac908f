/*
 * Shows the print dialog under the parent window and returns the chosen PrintChoice as an int.
 */
#include "graph/widgets/QtGraphUi.h"

#include "graph/widgets/MyPrintDlg.h"

std::optional<int> QtGraphUi::ChoosePrint(int) {
    const std::optional<PrintChoice> choice = CMyPrintDlg::Ask(m_parent ? m_parent() : nullptr);
    if (!choice)
        return std::nullopt;
    return static_cast<int>(*choice);
}
