#pragma once

#include "graph/core/ChartStyle.h"
#include "graph/core/GraphItem.h"

#include <QDialog>

class ColorButton;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "Graph Colors & Style": the colour, point style and size of each series, the background
// colour and the chart font. Switching the data type stores the shown values into the item
// left (so Cancel afterwards keeps those); OK stores the selected item and, with "Save as
// Default", writes font, background and every item to the profile.
class CGraphColorDlg : public QDialog {
    Q_OBJECT
public:
    CGraphColorDlg(GraphItems& items, ChartColor background, QWidget* parent = nullptr);

    ChartColor Background() const;
    const ChartFontSettings& Font() const { return m_font; }

    // The controls, for tests.
    QComboBox* DataType() const { return m_type; }
    ColorButton* Swatch() const { return m_color; }
    QComboBox* PointStyle() const { return m_style; }
    QLineEdit* SizeEdit() const { return m_size; }
    ColorButton* BackgroundSwatch() const { return m_background; }
    QLineEdit* FaceEdit() const { return m_face; }
    QLineEdit* StyleEdit() const { return m_styleText; }
    QLineEdit* PointSizeEdit() const { return m_pointSize; }
    QCheckBox* SaveAsDefault() const { return m_save; }

    void accept() override;

private:
    bool StoreInto(CGraphItem& item);
    void ShowItem(int index);
    void ShowFont();
    void OnSetFont();

    GraphItems& m_items;
    ChartFontSettings m_font;
    int m_current = 0;
    QComboBox* m_type;
    ColorButton* m_color;
    QComboBox* m_style;
    QLineEdit* m_size;
    ColorButton* m_background;
    QLineEdit* m_face;
    QLineEdit* m_styleText;
    QLineEdit* m_pointSize;
    QCheckBox* m_save;
};
