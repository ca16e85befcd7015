// Whether a modal box or dialog is up. Input cannot reach the window then, but an
// assistive technology's actions and queued commands can: every command asks
// this first and does nothing while a box waits for its answer.
#pragma once

#include <QApplication>

inline bool ModalBoxShown()
{
    return QApplication::activeModalWidget() != nullptr;
}
