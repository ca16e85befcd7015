// A fixed table of paths in static storage: a signal handler may read it while
// other threads change it, so each slot is claimed and released atomically and
// holds its text in place.
#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int
{
    Free = 0,
    Filling = 1,
    Holding = 2,
};

struct Slot
{
    std::atomic<int> state{Free};
    char path[kPathBytes];
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

RegisteredTemporary::RegisteredTemporary(const std::filesystem::path& path) noexcept
{
    const std::string& text = path.native();
    if (text.size() >= kPathBytes)
        return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (g_slots[i].state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
            g_slots[i].state.store(Holding);
            m_slot = i;
            return;
        }
    }
}

RegisteredTemporary::~RegisteredTemporary()
{
    Forget();
}

void RegisteredTemporary::Forget() noexcept
{
    if (m_slot >= 0)
        g_slots[m_slot].state.store(Free);
    m_slot = -1;
}

void RemoveRegisteredTemporaries() noexcept
{
    for (Slot& slot : g_slots) {
        if (slot.state.load() == Holding)
            ::unlink(slot.path);
    }
}

} // namespace platform
