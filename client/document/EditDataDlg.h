#pragma once

#include "document/DataPoint.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <vector>

class CDataLoader;
class QLineEdit;
class QTreeView;

// The rows of the "Edit Data" list: the points the dialog owns while it is open.
class DataPointModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Append(std::unique_ptr<CDataPoint> point);
    // Removes the rows (any order) and deletes their points.
    void RemoveRows(std::vector<int> rows);
    // Hands all points out in row order; the model is empty afterwards.
    std::vector<std::unique_ptr<CDataPoint>> TakeAll();
    const CDataPoint& Point(int row) const { return *m_points[std::size_t(row)]; }

    // The texts of a row: time of day, direction, velocity, particle count.
    static QString CellText(const CDataPoint& point, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<std::unique_ptr<CDataPoint>> m_points;
};

// "Edit Data": lists the records of a document so the user can delete some. The points come
// from the queue; after OK the queue holds those that remain, in list order; after Cancel it
// is empty.
class CEditDataDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEditDataDlg(CDataLoader& queue, QWidget* parent = nullptr);
    ~CEditDataDlg() override;

    QTreeView* List() const { return m_list; }
    DataPointModel* Model() const { return m_model; }

    void accept() override;
    void reject() override;

private:
    void OnDelete();
    void OnUpdate();
    void ShowFocusedRow();
    void ClearFields();

    CDataLoader& m_queue;
    DataPointModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_direction = nullptr;
    QLineEdit* m_velocity = nullptr;
    QLineEdit* m_count = nullptr;
};
