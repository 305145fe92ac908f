/*
 * Shows the queued points in a list the user can prune. The dialog drains the queue into a
 * DataPointModel when it is built, lets rows be deleted, and on OK moves the remaining points back
 * into the queue in order. On Cancel the model is emptied, so the points are destroyed and the
 * queue stays empty. The edit fields show the focused selected row but are never written back. OK
 * refuses to close while any row is unsound, since a stored direction outside 0..360 would be read
 * as the older layout.
 */
#include "document/EditDataDlg.h"

#include "document/DataLoader.h"
#include "document/TypedNumber.h"
#include "framework/Prompts.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Titles and widths are indexed by the column numbers that CellText uses: 0 time, 1 direction, 2
// velocity and 3 count.
const char* const kHeaders[] = {"Time", "Dir", "Vel", "Count"};
constexpr int kWidths[] = {80, 62, 62, 62};

// The label goes in column 0 and the named line edit in column 1 of the given grid row.
QLineEdit* AddField(QGridLayout* grid, int row, const QString& label, const QString& name,
                    QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}
} // namespace

void DataPointModel::Append(std::unique_ptr<CDataPoint> point) {
    const int row = int(m_points.size());
    // The insert notifications bracket the push, so attached views learn of the new last row.
    beginInsertRows({}, row, row);
    m_points.push_back(std::move(point));
    endInsertRows();
}

void DataPointModel::RemoveRows(std::vector<int> rows) {
    // Sorting and dropping duplicates removes a row that was picked twice only once. Example:
    // {5,2,3,7} becomes {2,3,5,7}, and the loop removes 7, then 5, then 2..3, so erasing higher
    // runs never shifts the lower ones.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, one contiguous run at a time, so row numbers stay valid.
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        // The run widens downward while the previous row number is exactly one less.
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin];
        const int last = rows[end - 1];
        beginRemoveRows({}, first, last);
        m_points.erase(m_points.begin() + first, m_points.begin() + last + 1);
        endRemoveRows();
        end = begin;
    }
}

std::vector<std::unique_ptr<CDataPoint>> DataPointModel::TakeAll() {
    beginResetModel();
    // The moved-from vector is cleared so the model reports zero rows inside the reset.
    std::vector<std::unique_ptr<CDataPoint>> all = std::move(m_points);
    m_points.clear();
    endResetModel();
    return all;
}

QString DataPointModel::CellText(const CDataPoint& point, int column) {
    switch (column) {
    case 0:
        // Only the time of day is shown, in local time.
        return QDateTime::fromSecsSinceEpoch(point.time).toString(QStringLiteral("HH:mm:ss"));
    case 1:
        return QString::asprintf("%3.2f", point.direction);
    case 2:
        return QString::asprintf("%4.2f", point.velocity);
    case 3:
        return QString::number(point.particleCount);
    default:
        return {};
    }
}

int DataPointModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_points.size());
}

int DataPointModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant DataPointModel::data(const QModelIndex& index, int role) const {
    // Rows past the end are refused, so a stale index never reaches Point.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return CellText(Point(index.row()), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DataPointModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 4)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kHeaders[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

CEditDataDlg::CEditDataDlg(CDataLoader& queue, QWidget* parent) : QDialog(parent), m_queue(queue) {
    setWindowTitle(QStringLiteral("Edit Data"));
    m_model = new DataPointModel(this);
    // This empties the queue; the points belong to the model until accept or reject.
    while (std::unique_ptr<CDataPoint> p = m_queue.RemoveHead())
        m_model->Append(std::move(p));

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true); // logs can hold many thousands of rows
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setModel(m_model);
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, kWidths[c]);
    // Both signals refresh the fields, because the fields show a row only when the current row is
    // also selected.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CEditDataDlg::ShowFocusedRow);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CEditDataDlg::ShowFocusedRow);

    auto* grid = new QGridLayout;
    m_time = AddField(grid, 0, QStringLiteral("Time:"), QStringLiteral("time"), this);
    m_direction =
        AddField(grid, 1, QStringLiteral("Direction:"), QStringLiteral("direction"), this);
    m_velocity = AddField(grid, 2, QStringLiteral("Velocity:"), QStringLiteral("velocity"), this);
    m_count = AddField(grid, 3, QStringLiteral("Particle Count:"), QStringLiteral("count"), this);
    ClearFields();

    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("delete"));
    auto* add = new QPushButton(QStringLiteral("Add"), this); // carries no action
    add->setObjectName(QStringLiteral("add"));
    auto* update = new QPushButton(QStringLiteral("Update"), this);
    update->setObjectName(QStringLiteral("update"));
    connect(remove, &QPushButton::clicked, this, &CEditDataDlg::OnDelete);
    connect(update, &QPushButton::clicked, this, &CEditDataDlg::OnUpdate);
    // With auto-default off, Enter pressed while one of these has focus does not click it.
    for (QPushButton* b : {remove, add, update})
        b->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditDataDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditDataDlg::reject);

    auto* side = new QVBoxLayout;
    side->addLayout(grid);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(remove);
    rowButtons->addWidget(add);
    rowButtons->addWidget(update);
    side->addLayout(rowButtons);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(620, 360);
}

CEditDataDlg::~CEditDataDlg() = default;

void CEditDataDlg::ShowFocusedRow() {
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    // A current row that is not selected, such as one just deselected with Ctrl-click, leaves the
    // fields as they are.
    if (!current.isValid() || !m_list->selectionModel()->isRowSelected(current.row(), {}))
        return;
    const CDataPoint& p = m_model->Point(current.row());
    m_time->setText(DataPointModel::CellText(p, 0));
    // Fifteen significant digits show the stored value nearly exactly, not the rounded cell text.
    m_direction->setText(QString::number(p.direction, 'g', 15));
    m_velocity->setText(QString::number(p.velocity, 'g', 15));
    m_count->setText(QString::number(p.particleCount));
}

void CEditDataDlg::OnDelete() {
    // selectedRows gives one index per fully selected row.
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        ShowMessage(QStringLiteral("No Items Have Been Selected !"));
        return;
    }
    std::vector<int> rows;
    rows.reserve(std::size_t(selected.size()));
    for (const QModelIndex& i : selected)
        rows.push_back(i.row());
    m_model->RemoveRows(std::move(rows));
    // The fields showed a row that is gone; its values (perhaps ones that OK refuses) go too.
    ClearFields();
}

void CEditDataDlg::ClearFields() {
    m_time->clear();
    // Zeros rather than blanks let the checks in accept pass when no row is shown.
    m_direction->setText(QStringLiteral("0"));
    m_velocity->setText(QStringLiteral("0"));
    m_count->setText(QStringLiteral("0"));
}

void CEditDataDlg::OnUpdate() {
    // Only the selection is checked: the edit fields are not written back into the row.
    if (m_list->selectionModel()->selectedRows().size() > 1)
        ShowMessage(QStringLiteral("More Than 1 Item Is Selected !"));
}

void CEditDataDlg::accept() {
    double direction = 0.0;
    // The fields are checked even though nothing writes them back, so a shown direction of 400
    // blocks OK until the field is edited or cleared.
    if (!ParseTypedNumber(m_direction->text(), direction) || direction < 0.0 || direction > 360.0) {
        ShowMessage(QStringLiteral("Please enter a number between 0 and 360."),
                    PromptIcon::Warning);
        m_direction->setFocus();
        return;
    }
    double velocity = 0.0;
    if (!ParseTypedNumber(m_velocity->text(), velocity) || velocity < 0.0 || velocity > 99999.99) {
        ShowMessage(QStringLiteral("Please enter a number between 0 and 99999.99."),
                    PromptIcon::Warning);
        m_velocity->setFocus();
        return;
    }
    bool countOk = false;
    // Only the success flag matters and the value is discarded; negative or non-numeric text
    // fails.
    m_count->text().trimmed().toUInt(&countOk);
    if (!countOk) {
        ShowMessage(QStringLiteral("Please enter a positive integer."), PromptIcon::Warning);
        m_count->setFocus();
        return;
    }
    // Written back, a row with a direction outside 0..360 or a number that is not finite would
    // make every reader take the well for the older layout: such rows go first.
    int unsound = 0;
    int first = -1;
    // This counts every unsound row and keeps the first one, so the message can name both and the
    // list can scroll there.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!DataRecord::IsSound(m_model->Point(row))) {
            ++unsound;
            first = first < 0 ? row : first;
        }
    }
    if (unsound > 0) {
        ShowMessage(QStringLiteral("%1 rows hold a direction outside 0 to 360 or a number that "
                                   "is not finite (the first at %2).\nDelete them, then click "
                                   "OK.")
                        .arg(unsound)
                        .arg(DataPointModel::CellText(m_model->Point(first), 0)),
                    PromptIcon::Warning);
        m_list->scrollTo(m_model->index(first, 0));
        return;
    }
    // TakeAll hands the points back in row order, so the queue receives them in the order the list
    // showed.
    for (std::unique_ptr<CDataPoint>& p : m_model->TakeAll())
        m_queue.Add(std::move(p));
    QDialog::accept();
}

void CEditDataDlg::reject() {
    // Discarding the returned list destroys every point, which leaves the queue empty as EditData
    // promises after Cancel.
    m_model->TakeAll(); // the points die with the returned list
    QDialog::reject();
}
