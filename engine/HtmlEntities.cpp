// The lookup of HTML's named references in the generated table.
#include "engine/HtmlEntities.h"

#include <algorithm>

std::optional<std::string_view> HtmlEntityText(std::string_view name)
{
    const std::span<const HtmlEntity> entities = HtmlEntities();
    const auto it = std::lower_bound(entities.begin(), entities.end(), name,
                                     [](const HtmlEntity& entity, std::string_view key) { return entity.name < key; });
    if (it == entities.end() || it->name != name)
        return std::nullopt;
    return it->text;
}
