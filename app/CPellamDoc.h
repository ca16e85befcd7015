// The document: no data of its own; it takes Ctrl+N, Ctrl+O and Ctrl+S and
// hands them to the main view when the view allows them.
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
    // Ctrl+N and Ctrl+O: the file dialog, when selecting is allowed.
    void OnFileNew();
    void OnFileOpen();
    // Ctrl+S: the save job, when saving is allowed.
    void OnFileSave();

private:
    QPointer<CMainFrame> m_frame;
};
