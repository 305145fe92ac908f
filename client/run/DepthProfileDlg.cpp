/*
 * A dialog that keeps a list of well paths and recomputes the whole depth profile from all of them
 * each time that list changes. m_paths is its only lasting state. The list widget and the refusal
 * label are rebuilt from each result, and each list item keeps its path under Qt::UserRole so
 * removal can map back to m_paths. ProfileWidget stores a copy of the last result and paints it
 * through ProfilePainter, scaled to its rectangle. Saving draws that same stored result with the
 * same painter onto a fixed-size image.
 */
#include "run/DepthProfileDlg.h"

#include "run/ProfilePainter.h"

#include "graph/widgets/GraphPrint.h"

#include "framework/Prompts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ProfileWidget::ProfileWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(520, 420);
    // Auto-fill with a white Window colour gives the painter a white background before each paint.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ProfileWidget::SetProfile(const DepthProfileResult& profile) {
    // The result is copied, so the widget keeps drawing it after the caller's value is gone.
    // update() schedules the repaint.
    m_profile = profile;
    update();
}

void ProfileWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ProfilePainter::Draw(painter, QRectF(rect()), m_profile);
}

DepthProfileDlg::DepthProfileDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Depth Profile"));
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMaximumWidth(240);
    m_view = new ProfileWidget(this);
    m_refused = new QLabel(this);
    m_refused->setWordWrap(true);
    auto* add = new QPushButton(QStringLiteral("&Add Well..."), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    auto* save = new QPushButton(QStringLiteral("&Save Picture..."), this);
    connect(add, &QPushButton::clicked, this, &DepthProfileDlg::AddWell);
    connect(remove, &QPushButton::clicked, this, &DepthProfileDlg::RemoveSelected);
    connect(save, &QPushButton::clicked, this, &DepthProfileDlg::SavePicture);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &DepthProfileDlg::reject);
    auto* side = new QVBoxLayout;
    side->addWidget(m_list, 1);
    side->addWidget(add);
    side->addWidget(remove);
    side->addWidget(save);
    auto* top = new QHBoxLayout;
    top->addLayout(side);
    top->addWidget(m_view, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_refused);
    layout->addWidget(buttons);
    resize(900, 640);
}

// Built from the drawn profile rather than m_paths, so refused wells are left out and the order is
// by depth.
QStringList DepthProfileDlg::Wells() const {
    QStringList paths;
    for (const ProfileWell& w : m_view->Profile().wells)
        paths << w.path;
    return paths;
}

void DepthProfileDlg::AddWells(const QStringList& paths) {
    // A path already listed is skipped. Update still runs and re-reads every file.
    for (const QString& p : paths)
        if (!m_paths.contains(p))
            m_paths << p;
    Update();
}

void DepthProfileDlg::AddWell() {
    FileDialogRequest request;
    request.title = QStringLiteral("Add a Well to the Depth Profile");
    request.filter = QStringLiteral("Varnel Files (*.vnl);;All Files (*)");
    // A cancelled file dialog gives no path and adds nothing.
    if (const std::optional<QString> path = Prompts().OpenFileName(request))
        AddWells({*path});
}

void DepthProfileDlg::RemoveSelected() {
    for (QListWidgetItem* item : m_list->selectedItems())
        m_paths.removeAll(item->data(Qt::UserRole).toString());
    Update();
}

void DepthProfileDlg::SavePicture() {
    FileDialogRequest request;
    request.filter = QStringLiteral("PNG (*.png);;JPEG (*.jpg);;Bitmap (*.bmp)");
    request.defaultSuffix = QStringLiteral("png");
    request.proposedName = QStringLiteral("depth-profile");
    const std::optional<QString> path = Prompts().SaveFileName(request);
    if (!path)
        return;
    static const QStringList kKinds = {QStringLiteral("png"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("bmp")};
    // The extension is the text after the last dot, compared in lowercase, so "a.PNG" passes. A
    // name without a dot is checked as a whole and refused.
    if (!kKinds.contains(path->section(u'.', -1).toLower())) {
        ShowMessage(QStringLiteral("Please name a .png, .jpg or .bmp picture."));
        return;
    }
    // GraphPrint::RefuseOutputFile is given the chosen name and the well paths, and decides
    // whether to stop. Returning here writes nothing.
    if (GraphPrint::RefuseOutputFile(*path, m_paths))
        return;
    // The picture size is fixed and does not depend on the widget's current size.
    QImage image(1100, 850, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        ProfilePainter::Draw(painter, QRectF(image.rect()), m_view->Profile());
    }
    if (!image.save(*path))
        ShowMessage(QStringLiteral("Failed to Save Image !"));
}

void DepthProfileDlg::Update() {
    // Every file in m_paths is read anew, so the view always shows the current files.
    const DepthProfileResult profile = DepthProfile::Compute(m_paths);
    m_view->SetProfile(profile);
    m_list->clear();
    QStringList drawn;
    for (const ProfileWell& w : profile.wells) {
        // The label shows the depth as typed, not the converted depth.
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2").arg(w.depthText, w.name), m_list);
        item->setData(Qt::UserRole, w.path);
        item->setToolTip(w.path);
        drawn << w.path;
    }
    // Wells left out stay in the list, named below, until removed.
    for (const QString& path : m_paths) {
        // Paths not among the drawn wells are the refused ones. They are listed greyed under the
        // part of the path after the last '/'.
        if (drawn.contains(path))
            continue;
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  (left out)").arg(path.section(u'/', -1)), m_list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
        item->setForeground(Qt::gray);
    }
    // An empty refusal list clears the label; otherwise all reasons are joined on one line.
    m_refused->setText(profile.refused.isEmpty() ? QString()
                                                 : QStringLiteral("Left out: ") +
                                                       profile.refused.join(QStringLiteral("; ")));
}
