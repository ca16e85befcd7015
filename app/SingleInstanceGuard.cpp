// Binding the abstract-namespace name; only "address in use" means another copy.
#include "app/SingleInstanceGuard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

const char SingleInstanceGuard::kName[] = "Global\\{7A11B5E2-DECC-4D3E-9A7E-7A17E1DECC0D-TavrelDeckmend}";

namespace {

// The name, a dash and the user id in decimal; the name is shortened, never the
// id, where the whole would not fit the socket address.
std::string NameFor(const std::string& name, uid_t user)
{
    const std::string id = "-" + std::to_string(user);
    return name.substr(0, sizeof(sockaddr_un::sun_path) - 1 - id.size()) + id;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const std::string& baseName, uid_t user)
{
    const std::string name = NameFor(baseName, user);
    // Close-on-exec: a browser started from the Help menu must not inherit the claim.
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        m_error = errno;
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace.
    const size_t length = name.size();
    std::memcpy(address.sun_path + 1, name.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        m_error = errno;
        ::close(m_socket);
        m_socket = -1;
    }
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

bool SingleInstanceGuard::AnotherCopyRuns() const
{
    return m_error == EADDRINUSE;
}
