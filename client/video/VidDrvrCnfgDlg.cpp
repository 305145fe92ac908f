#include "video/VidDrvrCnfgDlg.h"

#include "video/VidCap.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CVidDrvrCnfgDlg::CVidDrvrCnfgDlg(const CVidCap& capture, QWidget* parent)
    : QDialog(parent), m_list(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Select Video Driver"));
    m_list->setObjectName(QStringLiteral("1029"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available Drivers"), this));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVidDrvrCnfgDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVidDrvrCnfgDlg::reject);
    layout->addWidget(buttons);

    for (int n = 0; n < capture.DriverCount(); ++n) {
        QString name, version;
        capture.DriverDescription(n, name, version);
        m_list->addItem(QStringLiteral("%1 (%2)").arg(name, version), n);
    }
    m_list->setCurrentIndex(m_list->findData(StoredVideoDriver(0)));
}

void CVidDrvrCnfgDlg::accept() {
    const int index = m_list->currentIndex();
    StoreVideoDriver(index < 0 ? -1 : m_list->itemData(index).toInt());
    QDialog::accept();
}
