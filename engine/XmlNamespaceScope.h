// The namespace declarations in scope at a point of a part the mender reads,
// and the prefixes it declared on the root element because nothing bound them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class XmlNamespaceScope
{
public:
    // The declarations in scope now; UnbindTo takes the scope back to it.
    [[nodiscard]] std::size_t Mark() const { return m_bindings.size(); }
    // prefix and name must outlive the scope (they are the part's own bytes).
    void Bind(std::string_view prefix, std::string_view name);
    void UnbindTo(std::size_t mark);

    // The namespace name the prefix stands for here; empty when none.
    [[nodiscard]] std::string_view Lookup(std::string_view prefix);

    // Binds the prefix on the root element, everywhere; the name it was given.
    std::string_view DeclareOnRoot(std::string_view prefix, std::string name);
    [[nodiscard]] const std::deque<std::pair<std::string_view, std::string>>& RootDeclarations() const
    {
        return m_root;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Binding
    {
        std::string_view prefix;
        std::string_view name;
        std::uint32_t shadowed; // the binding of the same prefix it hides, or kNone
    };

    // The last answers, by prefix: a part declares its prefixes once on its
    // root, so nearly every lookup is one of these.
    struct Remembered
    {
        std::string_view prefix;
        std::string_view name;
        std::uint64_t generation = 0;
    };

    std::vector<Binding> m_bindings;
    std::unordered_map<std::string_view, std::uint32_t> m_innermost;
    std::deque<std::pair<std::string_view, std::string>> m_root; // its strings stay put
    std::unordered_map<std::string_view, std::size_t> m_rootIndex;
    std::array<Remembered, 64> m_remembered{};
    std::uint64_t m_generation = 1; // changes with every binding made or undone
};
