#pragma once

#include "run/DepthProfile.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// Draws a depth profile, scaled to the widget.
class ProfileWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProfileWidget(QWidget* parent = nullptr);
    void SetProfile(const DepthProfileResult& profile);
    const DepthProfileResult& Profile() const { return m_profile; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DepthProfileResult m_profile;
};

// "Depth Profile": the wells chosen one after another ("Add Well..."), their profile drawn
// and tabled as they come, wells without a numeric depth named below; "Save Picture..."
// writes it as a picture in the format the name's extension gives.
class DepthProfileDlg : public QDialog {
    Q_OBJECT
public:
    explicit DepthProfileDlg(QWidget* parent = nullptr);

    void AddWells(const QStringList& paths);
    void AddWell(); // asks for a file
    void RemoveSelected();
    void SavePicture(); // asks for a file name

    // The wells drawn, by depth.
    QStringList Wells() const;
    ProfileWidget* View() const { return m_view; }
    QLabel* RefusedLabel() const { return m_refused; }
    QListWidget* List() const { return m_list; }

private:
    void Update();

    QStringList m_paths;
    QListWidget* m_list = nullptr;
    ProfileWidget* m_view = nullptr;
    QLabel* m_refused = nullptr;
};
