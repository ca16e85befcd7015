// The named character references of HTML, which XML does not define: a writer
// that pastes HTML leaves "&nbsp;" or "&eacute;" in a part.
#pragma once

#include <optional>
#include <span>
#include <string_view>

struct HtmlEntity
{
    std::string_view name; // without "&" and ";"
    std::string_view text; // the UTF-8 of its characters (one or two)
};

// Every named reference, sorted by name.
std::span<const HtmlEntity> HtmlEntities();

// The characters "&name;" stands for in HTML, or nothing when HTML names none so.
std::optional<std::string_view> HtmlEntityText(std::string_view name);
