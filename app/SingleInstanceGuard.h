// The program's claim on its single-instance name: a UNIX socket bound to a
// fixed name in Linux's abstract namespace, with the user's numeric id added, so
// one copy runs per user and another user's copy never stops this one. Every
// copy binds it as it starts; the second copy of the same user finds the name
// taken. The kernel frees the name when the process ends, also when it is
// killed, and no file is left behind.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

class SingleInstanceGuard
{
public:
    static const char kName[];

    // Claims name for user (the real user id of this process by default).
    explicit SingleInstanceGuard(const std::string& name = kName, uid_t user = ::getuid());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // The errno value of the claim: 0 when this process holds the name,
    // EADDRINUSE when another copy does.
    int CreationError() const { return m_error; }
    bool AnotherCopyRuns() const;

private:
    int m_socket = -1;
    int m_error = 0;
};
