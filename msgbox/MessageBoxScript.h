// A scripted-answer hook for tests: while a ScriptedMessageBoxes object lives,
// every rich message box that would be shown is recorded and answered at once,
// without a window, on whichever thread asked for it.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct ScriptedMessageBox
{
    QString m_text;    // the message text as the caller gave it, before any wrapping
    QString m_caption; // the resolved title
    unsigned m_style = 0;
    bool m_hasOwner = false;
    int m_answer = 0;
};

class ScriptedMessageBoxes
{
public:
    // Installs the hook; only one may be installed at a time.
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // Answers in order of asking; once they run out, each box answers with its
    // default button's key, as if Enter were pressed.
    void QueueAnswer(int answer);
    // An answer given by a call made when the box is asked, on the asking thread
    // with no lock held: the window may run on meanwhile, as under an open box.
    void QueueAnswer(std::function<int()> answer);
    std::vector<ScriptedMessageBox> Boxes() const;

    // The installed hook's answer for a box, recording it; none when no hook is installed.
    static std::optional<int> Answer(ScriptedMessageBox box, int defaultAnswer);

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<int()>> m_answers;
    std::vector<ScriptedMessageBox> m_boxes;
};
