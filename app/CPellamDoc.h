// The document: no data of its own; it takes Ctrl+N, Ctrl+O and Ctrl+S and
// hands them to the main view (Select, Remove and Repair, as the File menu
// shows them) when the view allows them.
#pragma once

#include <QObject>
#include <QPointer>

class CMainFrame;

class CPellamDoc : public QObject
{
    Q_OBJECT

public:
    explicit CPellamDoc(CMainFrame* frame);

public slots:
    // Ctrl+N: the file dialog, when selecting is allowed.
    void OnFileNew();
    // Ctrl+O: Remove, when removing is allowed.
    void OnFileOpen();
    // Ctrl+S: the repair job, when repairing is allowed.
    void OnFileSave();

private:
    QPointer<CMainFrame> m_frame;
};
