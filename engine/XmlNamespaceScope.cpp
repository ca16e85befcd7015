// Bindings by prefix, innermost first, in constant time per lookup.
#include "engine/XmlNamespaceScope.h"

namespace {

// Keeps namespace bindings as a stack in m_bindings. Each binding records the earlier binding of
// the same prefix that it hides, and m_innermost points each prefix at its innermost binding.
// UnbindTo pops back to a Mark and restores what was hidden. Lookup tries "xml" first, then a
// 64-slot cache, then the innermost binding, then the root declarations. Every change bumps
// m_generation, which makes all cached answers stale at once.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::size_t Slot(std::string_view prefix)
{
    const auto first = static_cast<unsigned char>(prefix.empty() ? 0 : prefix.front());
    const auto last = static_cast<unsigned char>(prefix.empty() ? 0 : prefix.back());
    // For "draw" this is (4*131 + 100*31 + 119) & 63 = 3743 & 63 = 31. Different prefixes can
    // share a slot, so Lookup also compares the prefix before using a cached answer.
    return (prefix.size() * 131 + first * 31 + last) & 63;
}

} // namespace

void XmlNamespaceScope::Bind(std::string_view prefix, std::string_view name)
{
    const auto index = static_cast<std::uint32_t>(m_bindings.size());
    const auto [it, added] = m_innermost.try_emplace(prefix, index);
    m_bindings.push_back(Binding{prefix, name, added ? kNone : it->second});
    it->second = index;
    ++m_generation;
}

void XmlNamespaceScope::UnbindTo(std::size_t mark)
{
    // Returning early when nothing is undone leaves the generation unchanged, so the cache stays
    // valid.
    if (m_bindings.size() <= mark)
        return;
    while (m_bindings.size() > mark) {
        const Binding& binding = m_bindings.back();
        if (binding.shadowed == kNone)
            m_innermost.erase(binding.prefix);
        else
            m_innermost[binding.prefix] = binding.shadowed;
        m_bindings.pop_back();
    }
    ++m_generation;
}

std::string_view XmlNamespaceScope::Lookup(std::string_view prefix)
{
    if (prefix == "xml")
        return kXmlNamespace;
    Remembered& remembered = m_remembered[Slot(prefix)];
    if (remembered.generation == m_generation && remembered.prefix == prefix)
        return remembered.name;
    std::string_view name;
    if (const auto it = m_innermost.find(prefix); it != m_innermost.end())
        name = m_bindings[it->second].name;
    else if (const auto root = m_rootIndex.find(prefix); root != m_rootIndex.end())
        name = m_root[root->second].second;
    // Empty answers are cached too. A cached root name stays valid because the strings in m_root's
    // deque do not move.
    remembered = Remembered{prefix, name, m_generation};
    return name;
}

std::string_view XmlNamespaceScope::DeclareOnRoot(std::string_view prefix, std::string name)
{
    // emplace leaves an existing key alone, so declaring a prefix twice keeps the index of its
    // first declaration.
    m_rootIndex.emplace(prefix, m_root.size());
    m_root.emplace_back(prefix, std::move(name));
    ++m_generation;
    return m_root.back().second;
}
