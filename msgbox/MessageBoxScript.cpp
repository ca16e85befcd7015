// The installed scripted-answer hook, shared by every thread that asks for a box.
#include "msgbox/MessageBoxScript.h"

#include <atomic>
#include <cassert>

namespace {

std::mutex g_installMutex;
// Guarded by g_installMutex; null while no hook object exists.
ScriptedMessageBoxes* g_installed = nullptr;

} // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes()
{
    std::lock_guard lock(g_installMutex);
    // Only one hook may be installed; a second one trips the assert in debug builds.
    assert(g_installed == nullptr);
    g_installed = this;
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    std::lock_guard lock(g_installMutex);
    g_installed = nullptr;
}

void ScriptedMessageBoxes::QueueAnswer(int answer)
{
    QueueAnswer([answer] { return answer; });
}

void ScriptedMessageBoxes::QueueAnswer(std::function<int()> answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::vector<ScriptedMessageBox> ScriptedMessageBoxes::Boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

// Locks are taken in the order g_installMutex, then the hook's own mutex.
std::optional<int> ScriptedMessageBoxes::Answer(ScriptedMessageBox box, int defaultAnswer)
{
    ScriptedMessageBoxes* installed = nullptr;
    std::function<int()> answer;
    size_t index = 0;
    {
        std::lock_guard installLock(g_installMutex);
        if (g_installed == nullptr)
            return std::nullopt;
        installed = g_installed;
        std::lock_guard lock(installed->m_mutex);
        // An empty queue leaves the callable empty, which makes the box take the default answer.
        if (!installed->m_answers.empty()) {
            answer = std::move(installed->m_answers.front());
            installed->m_answers.pop_front();
        }
        // Recorded in the order of asking, even when the answer comes later.
        index = installed->m_boxes.size();
        installed->m_boxes.push_back(box);
    }
    // The callable runs with neither lock held, so it may itself queue answers or ask for boxes
    // without deadlocking on these mutexes.
    const int given = answer ? answer() : defaultAnswer;
    std::lock_guard lock(installed->m_mutex);
    // The record is found again by index, which still holds because m_boxes is only ever appended
    // to.
    installed->m_boxes[index].m_answer = given;
    return given;
}
