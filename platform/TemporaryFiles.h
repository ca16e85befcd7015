// The temporary files this process is writing right now, so that a process
// ended by a second interrupt can remove them on its way out. The removal is
// async-signal-safe: a signal handler may call it.
#pragma once

#include <filesystem>

namespace platform {

// Registers a path for the lifetime of the object. A path that does not fit the
// registry's fixed slots is simply not registered; its lock still lets a later
// run remove it.
class RegisteredTemporary
{
public:
    explicit RegisteredTemporary(const std::filesystem::path& path) noexcept;
    ~RegisteredTemporary();
    RegisteredTemporary(const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

    // The file got its final name (or is gone): it is no longer a temporary.
    void Forget() noexcept;

private:
    int m_slot = -1;
};

// Unlinks every registered path. Async-signal-safe.
void RemoveRegisteredTemporaries() noexcept;

} // namespace platform
