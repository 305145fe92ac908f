#pragma once

#include "graph/core/PrintChoice.h"

#include <QDialog>

#include <optional>

class QRadioButton;

// Dialog 150, "Print": what to print or preview. It starts on "Print Summary" every time.
class CMyPrintDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSummaryId = 1061;
    static constexpr int kGraphId = 1062;
    static constexpr int kBothId = 1063;

    explicit CMyPrintDlg(QWidget* parent = nullptr);

    PrintChoice Choice() const;
    // The radio button of a control id above (tests and the dialog's own layout).
    QRadioButton* Button(int id) const;

    // Runs the dialog: the choice on OK, nothing on Cancel.
    static std::optional<PrintChoice> Ask(QWidget* parent);

private:
    QRadioButton* m_buttons[3];
};
