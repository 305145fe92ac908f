#pragma once

#include "framework/CmdTarget.h"
#include "framework/DocHints.h"

#include <QObject>
#include <QString>

#include <vector>

class View;

// The base of a document: a file path, a title, a modified flag and the views that show it.
// Documents live on the user-interface thread.
class Document : public QObject, public CmdTarget {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    const QString& GetPathName() const { return m_path; }
    // Sets the path; the title becomes the file's name unless the document sets another.
    virtual void SetPathName(const QString& path, bool addToRecentFiles = true);
    // Off for a document that a program without a window opens (ostrane-cli): its paths never
    // enter the user's recent-file list.
    void SetRecentFilesKept(bool on) { m_recentFilesKept = on; }
    const QString& GetTitle() const { return m_title; }
    virtual void SetTitle(const QString& title);

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // Views register themselves; the document does not own them.
    void AddView(View* view);
    void RemoveView(View* view);
    const std::vector<View*>& Views() const { return m_views; }

    // Sends a numbered hint with an optional object to every view except the sender.
    void UpdateAllViews(View* sender, Hint hint = {}, const HintObject& object = {});

    // Another target asked for the document's commands after the document's own handlers: a
    // library beside the document (the graph) handles its commands of this document that way.
    // Not owned; a target removes itself before it goes.
    void AddCommandTarget(CmdTarget* target);
    void RemoveCommandTarget(CmdTarget* target);
    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CommandState& ui) const override;

    // The life of a document; each returns false on failure (after telling the user).
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const QString& path);
    virtual bool OnSaveDocument(const QString& path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Asks whether to save a modified document: true when it may close.
    virtual bool SaveModified();

signals:
    void titleChanged(const QString& title);
    // Emitted by OnCloseDocument: frames close and the document is deleted afterwards.
    void closing();

private:
    QString m_path;
    QString m_title;
    bool m_modified = false;
    bool m_recentFilesKept = true;
    std::vector<View*> m_views;
    std::vector<CmdTarget*> m_commandTargets;
};
