// The OpenDocument family's kinds, media types and extensions.
#include "engine/DocumentType.h"

#include "engine/PackageParts.h"

#include <algorithm>
#include <string>

namespace {

// One row per type. The drawing's media subtype ("graphics") differs from the name the reports
// give it ("drawing").
struct KnownType
{
    DocumentType type;
    std::string_view subtype; // after "application/vnd.oasis.opendocument."
    std::string_view extension;
    std::string_view name;
};

// Each kind and template pair appears exactly once; DocumentMediaType's cache uses the same order,
// so a row's index addresses both arrays.
constexpr std::array<KnownType, 8> kKnownTypes = {{
    {{DocumentKind::Presentation, false}, "presentation", "odp", "presentation"},
    {{DocumentKind::Presentation, true}, "presentation-template", "otp", "presentation-template"},
    {{DocumentKind::Text, false}, "text", "odt", "text"},
    {{DocumentKind::Text, true}, "text-template", "ott", "text-template"},
    {{DocumentKind::Spreadsheet, false}, "spreadsheet", "ods", "spreadsheet"},
    {{DocumentKind::Spreadsheet, true}, "spreadsheet-template", "ots", "spreadsheet-template"},
    {{DocumentKind::Drawing, false}, "graphics", "odg", "drawing"},
    {{DocumentKind::Drawing, true}, "graphics-template", "otg", "drawing-template"},
}};

// The other packages the standard defines a media type for; their mimetype is kept.
constexpr std::array<std::string_view, 10> kOtherSubtypes = {
    "chart",       "chart-template",       "image",    "image-template", "formula", "formula-template",
    "text-master", "text-master-template", "text-web", "base",
};

// A linear search over the eight rows. The first row, the presentation, is returned only for a
// DocumentType whose kind holds a value outside the enum.
const KnownType& Known(DocumentType type)
{
    for (const KnownType& known : kKnownTypes) {
        if (known.type == type)
            return known;
    }
    return kKnownTypes.front();
}

// The subtype of an OpenDocument media type, or nothing.
std::optional<std::string_view> SubtypeOf(std::string_view mediaType)
{
    // An exact, case-sensitive prefix match; whatever follows is returned, even when it is empty.
    if (!mediaType.starts_with(kOpenDocumentPrefix))
        return std::nullopt;
    return mediaType.substr(kOpenDocumentPrefix.size());
}

// Lowers ASCII letters only and does not depend on the locale, which is all that extension
// matching needs.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const std::array<std::string_view, 8> kDocumentExtensions = {"odp", "otp", "odt", "ott", "ods", "ots", "odg", "otg"};

std::string_view DocumentMediaType(DocumentType type)
{
    // Built once per type: the prefix and the subtype make the whole media type.
    static const std::array<std::string, kKnownTypes.size()> kMediaTypes = [] {
        std::array<std::string, kKnownTypes.size()> types;
        for (std::size_t i = 0; i < kKnownTypes.size(); ++i)
            types[i] = std::string(kOpenDocumentPrefix) + std::string(kKnownTypes[i].subtype);
        return types;
    }();
    // Known returns a reference into kKnownTypes, so the pointer difference is that row's index: a
    // text template is row 3.
    return kMediaTypes[static_cast<std::size_t>(&Known(type) - kKnownTypes.data())];
}

std::string_view DocumentTypeName(DocumentType type)
{
    return Known(type).name;
}

std::optional<DocumentType> DocumentTypeOfMediaType(std::string_view mediaType)
{
    const std::optional<std::string_view> subtype = SubtypeOf(mediaType);
    if (!subtype)
        return std::nullopt;
    for (const KnownType& known : kKnownTypes) {
        if (known.subtype == *subtype)
            return known.type;
    }
    return std::nullopt;
}

std::optional<DocumentType> DocumentTypeOfName(std::string_view fileName)
{
    // The last dot decides: "a.b.ODT" gives "ODT", lowered to "odt". A name that ends in a dot
    // gives an empty extension, which matches no row.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), Lower);
    for (const KnownType& known : kKnownTypes) {
        if (known.extension == extension)
            return known.type;
    }
    return std::nullopt;
}

bool IsOpenDocumentMediaType(std::string_view mediaType)
{
    // The family's eight types come first; otherwise the subtype must equal one of the ten other
    // subtypes exactly.
    if (DocumentTypeOfMediaType(mediaType))
        return true;
    const std::optional<std::string_view> subtype = SubtypeOf(mediaType);
    return subtype && std::find(kOtherSubtypes.begin(), kOtherSubtypes.end(), *subtype) != kOtherSubtypes.end();
}
