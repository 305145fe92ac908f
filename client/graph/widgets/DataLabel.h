#pragma once

#include <QLabel>

// The progress label of a bulk load. A double click hides it and records that; showing it
// records that it is shown, so a resize shows again only a label the user did not hide.
class CDataLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    void ShowLabel() {
        m_shown = true;
        show();
    }
    bool IsRecordedShown() const { return m_shown; }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override {
        m_shown = false;
        hide();
    }

private:
    bool m_shown = false;
};
