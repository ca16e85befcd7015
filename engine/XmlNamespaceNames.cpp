// The prefixes OpenDocument writers declare, with the namespace names they bind
// them to (as the parts of real documents of many writers declare them).
#include "engine/XmlNamespaceNames.h"

#include <algorithm>
#include <array>

namespace {

// Maps a namespace prefix to the namespace name it is given when a part uses it without declaring
// it. A fixed table pairs known prefixes with their names and is searched by binary search, so it
// must stay sorted by prefix in plain byte order or lookups will miss entries. A prefix found in
// the table gets its paired name. Any other prefix gets kUndeclaredPrefixNamespace with the prefix
// appended, so "foo" gives "urn:undeclared-prefix:foo". Each call returns a new std::string, so
// callers own the result.
struct KnownPrefix
{
    std::string_view prefix;
    std::string_view name;
};

// Sorted by prefix.
constexpr std::array<KnownPrefix, 43> kKnown = {{
    {"anim", "urn:oasis:names:tc:opendocument:xmlns:animation:1.0"},
    {"calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"},
    {"chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"},
    {"chartooo", "http://openoffice.org/2010/chart"},
    {"config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0"},
    {"css3t", "http://www.w3.org/TR/css3-text/"},
    {"db", "urn:oasis:names:tc:opendocument:xmlns:database:1.0"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"dom", "http://www.w3.org/2001/xml-events"},
    {"dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"drawooo", "http://openoffice.org/2010/draw"},
    {"field", "urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"form", "urn:oasis:names:tc:opendocument:xmlns:form:1.0"},
    {"formx", "urn:openoffice:names:experimental:ooxml-odf-interop:xmlns:form:1.0"},
    {"grddl", "http://www.w3.org/2003/g/data-view#"},
    {"loext", "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"},
    {"manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
    {"math", "http://www.w3.org/1998/Math/MathML"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"officeooo", "http://openoffice.org/2009/office"},
    {"ooo", "http://openoffice.org/2004/office"},
    {"oooc", "http://openoffice.org/2004/calc"},
    {"ooow", "http://openoffice.org/2004/writer"},
    {"presentation", "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"},
    {"rdfa", "http://docs.oasis-open.org/opendocument/meta/rdfa#"},
    {"rpt", "http://openoffice.org/2005/report"},
    {"script", "urn:oasis:names:tc:opendocument:xmlns:script:1.0"},
    {"smil", "urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"tableooo", "http://openoffice.org/2009/table"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xforms", "http://www.w3.org/2002/xforms"},
    {"xhtml", "http://www.w3.org/1999/xhtml"},
    {"xlink", "http://www.w3.org/1999/xlink"},
    {"xsd", "http://www.w3.org/2001/XMLSchema"},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
}};

// The namespace names of prefixes no OpenDocument writer uses begin so.
constexpr std::string_view kUndeclaredPrefixNamespace = "urn:undeclared-prefix:";

} // namespace

std::string NamespaceForUndeclaredPrefix(std::string_view prefix)
{
    // lower_bound returns the first entry whose prefix is not less than the key. Only the
    // comparator's byte order has to agree with the table's order for this to work.
    const auto it = std::lower_bound(kKnown.begin(), kKnown.end(), prefix,
                                     [](const KnownPrefix& known, std::string_view key) { return known.prefix < key; });
    // lower_bound only finds where the key would sit, so an exact match is still needed. For
    // "chartx", "chartooo" sorts before it, so the search lands on "config"; that does not match,
    // and the code falls through.
    if (it != kKnown.end() && it->prefix == prefix)
        return std::string(it->name);
    return std::string(kUndeclaredPrefixNamespace) + std::string(prefix);
}
