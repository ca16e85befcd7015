// A rich message box asked for by a worker thread. The window thread shows it
// without blocking (non-modal, or window-modal over its owner) and keeps serving
// events; only the asking worker waits, until the box ends or is destroyed.
#pragma once

#include "msgbox/RichMessageBoxParams.h"

#include <QString>

class QWidget;

// Called on a worker thread: returns the answer of the box the window thread
// showed, or IDCANCEL when the box was destroyed unanswered or the program is
// ending. On the window thread itself it is RichMessageBox. A box without owner
// has none (it is centred on the screen); the owner's title is not used.
int RichMessageBoxFromWorker(const RichMessageBoxParams& params);

// The two messages of the job interface.
// Message (text, style): the program's settings, no owner.
int WorkerMessage(const QString& text, unsigned style);
// Completion notice (text): the program's settings, owned by `mainView`; style
// 0x40 (information) when every file was saved, 0x30 (warning) otherwise.
void WorkerCompletionNotice(QWidget* mainView, const QString& text, unsigned style = 0x40);
