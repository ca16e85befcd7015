// Answers the file dialog a command opens: act runs on the dialog once it is up,
// while open() runs the command (which returns when the dialog is closed).
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>

inline void WithFileDialog(const std::function<void(QFileDialog*)>& act, const std::function<void()>& open)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        act(dialog);
    });
    poll.start();
    open();
}
