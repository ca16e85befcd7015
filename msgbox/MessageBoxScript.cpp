// The installed scripted-answer hook, shared by every thread that asks for a box.
#include "msgbox/MessageBoxScript.h"

#include <atomic>
#include <cassert>

namespace {

std::mutex g_installMutex;
ScriptedMessageBoxes* g_installed = nullptr;

} // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes()
{
    std::lock_guard lock(g_installMutex);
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
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<ScriptedMessageBox> ScriptedMessageBoxes::Boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::optional<int> ScriptedMessageBoxes::Answer(ScriptedMessageBox box, int defaultAnswer)
{
    std::lock_guard installLock(g_installMutex);
    if (g_installed == nullptr)
        return std::nullopt;
    std::lock_guard lock(g_installed->m_mutex);
    if (g_installed->m_answers.empty()) {
        box.m_answer = defaultAnswer;
    } else {
        box.m_answer = g_installed->m_answers.front();
        g_installed->m_answers.pop_front();
    }
    g_installed->m_boxes.push_back(box);
    return box.m_answer;
}
