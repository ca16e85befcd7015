// The mender's start tags: attributes and their values, duplicates, namespace
// declarations and prefixes no declaration binds.
#include "engine/XmlMenderCore.h"

#include "engine/PackageParts.h"
#include "engine/XmlNamespaceNames.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// Elements OpenDocument never puts directly inside an element of their own
// name: one opened right inside another lost the other's end tag.
struct SelfExcluding
{
    std::string_view space;
    std::string_view local;
};
constexpr SelfExcluding kSelfExcluding[] = {
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "p"},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "h"},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "list-item"},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", "table-row"},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", "table-cell"},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "page"},
};
// Past a ">" and then a "<" in a value, its closing quote is looked for this
// much further before the value is taken to have lost it.
constexpr std::size_t kValueLookahead = 256;
// Attributes compared pair by pair up to this many; beyond, sorted.
constexpr std::size_t kPairwiseAttributes = 16;

constexpr std::array<bool, 256> kValueSpecial = SpecialBytes("<&>\"'");

bool IsAsciiNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsAsciiQNameChar(char c)
{
    return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Whether a namespace name stands as written: no reference, markup, quote,
// control or byte that is no UTF-8 in it, which would change or garble it.
bool IsPlainNamespaceName(std::string_view value)
{
    for (std::size_t at = 0; at < value.size();) {
        const auto c = static_cast<unsigned char>(value[at]);
        if (c == '&' || c == '<' || c == '"' || c == '\'' || (c < 0x20 && !IsXmlSpace(static_cast<char>(c))))
            return false;
        if (c < 0x80) {
            ++at;
            continue;
        }
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(value, at, character);
        if (length == 0 || !IsXmlChar(character))
            return false;
        at += length;
    }
    return true;
}

} // namespace

bool XmlMenderCore::PlausibleClose(std::size_t open, std::size_t quote) const
{
    const std::size_t next = quote + 1;
    const bool endsValue = next >= m_n || IsXmlSpace(m_in[next]) || m_in[next] == '>' ||
                           (m_in[next] == '/' && next + 1 < m_n && m_in[next + 1] == '>');
    // A quote right after "name=" opens the next value: this one lost its own.
    return endsValue && AttributeBefore(open + 1, quote) == npos;
}

// Whether " name =" stands right before the quote at quote, inside [from,
// quote): where the space before that name begins, or npos.
std::size_t XmlMenderCore::AttributeBefore(std::size_t from, std::size_t quote) const
{
    std::size_t i = quote;
    while (i > from && IsXmlSpace(m_in[i - 1]))
        --i;
    if (i == from || m_in[i - 1] != '=')
        return npos;
    --i;
    while (i > from && IsXmlSpace(m_in[i - 1]))
        --i;
    const std::size_t nameEnd = i;
    while (i > from && IsAsciiQNameChar(m_in[i - 1]))
        --i;
    if (i == nameEnd || !IsAsciiNameStart(m_in[i]) || i == from || !IsXmlSpace(m_in[i - 1]))
        return npos;
    while (i > from && IsXmlSpace(m_in[i - 1]))
        --i;
    return i;
}

// A quoted value from its opening quote. It ends at the next quote of its kind
// when that quote can close it (space, ">" or "/>" after it, and no "name=" right
// before it). Otherwise the closing quote is missing, and the value ends at the
// first of: a ">" (which then ends the tag), a "<" (a tag that follows), or the
// space before the "name=" whose value the quote found opens.
XmlMenderCore::ValueEnd XmlMenderCore::QuotedValue(std::size_t open) const
{
    const char quote = m_in[open];
    std::size_t firstGt = npos;
    std::size_t firstLt = npos;
    bool dirty = false;
    std::size_t stop = m_n;
    std::size_t s = open + 1;
    for (; s < stop; ++s) {
        const char c = m_in[s];
        if (c == quote)
            break;
        if (!kValueSpecial[static_cast<unsigned char>(c)])
            continue;
        if (c == '>') {
            firstGt = std::min(firstGt, s);
            continue;
        }
        if (c == '"' || c == '\'')
            continue;
        dirty = true;
        if (c == '<' && firstLt == npos) {
            firstLt = s;
            if (firstGt != npos)
                stop = std::min(m_n, s + kValueLookahead);
        } else if (c == '<' && firstGt != npos && stop == m_n) {
            stop = std::min(m_n, s + kValueLookahead);
        }
    }
    const std::size_t quoteAt = s < stop && m_in[s] == quote ? s : npos;
    if (quoteAt != npos && PlausibleClose(open, quoteAt))
        return ValueEnd{quoteAt, quoteAt + 1, true, dirty};
    const std::size_t limit = quoteAt != npos ? quoteAt : s;
    std::size_t end = npos;
    if (firstGt < limit)
        end = firstGt;
    if (firstLt < limit)
        end = std::min(end, firstLt);
    if (quoteAt != npos)
        end = std::min(end, AttributeBefore(open + 1, quoteAt));
    if (end != npos) {
        // Space before the place the value ends in belongs to the tag, not to the value.
        std::size_t valueEnd = end;
        while (valueEnd > open + 1 && IsXmlSpace(m_in[valueEnd - 1]))
            --valueEnd;
        return ValueEnd{valueEnd, end, false, true};
    }
    if (quoteAt != npos)
        return ValueEnd{quoteAt, quoteAt + 1, true, dirty}; // what follows the quote is no attribute
    return ValueEnd{m_n, m_n, false, true};
}

// Characters after junk at at that make no attribute, up to space, the tag's
// end, a "<" or a name.
std::size_t XmlMenderCore::JunkEnd(std::size_t at)
{
    std::size_t j = at;
    do {
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(m_in, j, character);
        j += length == 0 ? 1 : length;
    } while (j < m_n && !IsXmlSpace(m_in[j]) && m_in[j] != '>' && m_in[j] != '<' &&
             !(m_in[j] == '/' && j + 1 < m_n && m_in[j + 1] == '>') && ScanQName(j) == j);
    return j;
}

// The attributes after the element's name, into m_items; the tag's end (after
// ">" or "/>"; where it breaks off when it has neither: closeAt is there).
std::size_t XmlMenderCore::ParseAttributes(std::size_t from, std::size_t& closeAt, bool& selfClosing, bool& tagClosed)
{
    m_items.clear();
    selfClosing = false;
    tagClosed = true;
    bool spaceBefore = false;
    std::size_t q = from;
    for (;;) {
        const std::size_t spaceAt = q;
        while (q < m_n && IsXmlSpace(m_in[q]))
            ++q;
        spaceBefore = spaceBefore || q > spaceAt;
        if (q >= m_n || m_in[q] == '<') {
            tagClosed = false;
            closeAt = q;
            return q;
        }
        if (m_in[q] == '>') {
            closeAt = q;
            return q + 1;
        }
        if (m_in[q] == '/' && q + 1 < m_n && m_in[q + 1] == '>') {
            selfClosing = true;
            closeAt = q;
            return q + 2;
        }
        TagItem item;
        std::size_t colon = npos;
        const std::size_t nameEnd = ScanQName(q, &colon);
        if (nameEnd == q) {
            // Junk goes; the space before it stays.
            item.junk = true;
            item.start = q;
            item.end = JunkEnd(q);
            q = item.end;
            m_items.push_back(item);
            continue;
        }
        item.start = spaceAt;
        item.nameAt = q;
        item.nameEnd = nameEnd;
        item.colon = colon;
        item.missingSpace = !spaceBefore;
        spaceBefore = false;
        std::size_t r = nameEnd;
        while (r < m_n && IsXmlSpace(m_in[r]))
            ++r;
        const auto endsUnquoted = [&](std::size_t at) {
            return at >= m_n || IsXmlSpace(m_in[at]) || m_in[at] == '>' || m_in[at] == '<' ||
                   (m_in[at] == '/' && at + 1 < m_n && m_in[at + 1] == '>');
        };
        if (r < m_n && m_in[r] == '=') {
            ++r;
            while (r < m_n && IsXmlSpace(m_in[r]))
                ++r;
            if (r < m_n && (m_in[r] == '"' || m_in[r] == '\'')) {
                const ValueEnd value = QuotedValue(r);
                item.quote = m_in[r];
                item.valueAt = r + 1;
                item.valueEnd = value.end;
                item.closed = value.closed;
                item.dirty = value.dirty;
                item.end = value.resume;
            } else if (!endsUnquoted(r)) {
                std::size_t e = r;
                while (!endsUnquoted(e))
                    ++e;
                item.quote = 0;
                item.valueAt = r;
                item.valueEnd = e;
                item.dirty = true;
                item.end = e;
            } else {
                item.removed = true;
                item.removal = XmlMendKind::AttributeWithoutValue;
                item.end = r;
            }
        } else {
            item.removed = true;
            item.removal = XmlMendKind::AttributeWithoutValue;
            item.end = nameEnd;
        }
        q = item.end;
        m_items.push_back(item);
    }
}

void XmlMenderCore::MarkDuplicate(std::size_t item, std::size_t first)
{
    m_items[item].removed = true;
    m_items[item].removal = XmlMendKind::DuplicateAttribute;
    m_items[item].sameValue = ValueOf(m_items[item]) == ValueOf(m_items[first]);
}

// Of two attributes of the same name, the first is kept.
void XmlMenderCore::RemoveDuplicates()
{
    m_kept.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].junk && !m_items[i].removed)
            m_kept.push_back(i);
    }
    const auto name = [&](std::size_t i) {
        return m_in.substr(m_items[i].nameAt, m_items[i].nameEnd - m_items[i].nameAt);
    };
    if (m_kept.size() <= kPairwiseAttributes) {
        for (std::size_t a = 0; a < m_kept.size(); ++a) {
            for (std::size_t b = a + 1; b < m_kept.size(); ++b) {
                if (!m_items[m_kept[a]].removed && !m_items[m_kept[b]].removed && name(m_kept[a]) == name(m_kept[b]))
                    MarkDuplicate(m_kept[b], m_kept[a]);
            }
        }
    } else {
        std::vector<std::size_t> sorted = m_kept;
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return name(a) < name(b); });
        for (std::size_t k = 1, first = 0; k < sorted.size(); ++k) {
            if (name(sorted[k]) == name(sorted[first]))
                MarkDuplicate(sorted[k], sorted[first]);
            else
                first = k;
        }
    }
    std::erase_if(m_kept, [&](std::size_t i) { return m_items[i].removed; });
}

// Declarations XML forbids are removed: a prefix bound to nothing, the reserved
// prefixes and namespace names misused, and a namespace name the damage
// garbled (a prefix of it that is used is then declared anew). The others are in scope from this element on.
void XmlMenderCore::CheckNamespaceDeclarations()
{
    for (const std::size_t i : m_kept) {
        TagItem& item = m_items[i];
        const std::string_view name = m_in.substr(item.nameAt, item.nameEnd - item.nameAt);
        const bool prefixed = item.colon != npos && name.starts_with("xmlns:");
        if (name != "xmlns" && !prefixed)
            continue;
        const std::string_view value = m_in.substr(item.valueAt, item.valueEnd - item.valueAt);
        bool bad = value == kXmlnsNamespace || !IsPlainNamespaceName(value);
        std::string_view prefix;
        if (prefixed) {
            prefix = name.substr(6);
            bad = bad || value.empty() || prefix == "xmlns" || (prefix == "xml") != (value == kXmlNamespace);
        } else {
            bad = bad || value == kXmlNamespace;
        }
        if (bad) {
            item.removed = true;
            item.removal = XmlMendKind::BadNamespaceDeclaration;
        } else if (prefixed && prefix != "xml") {
            m_namespaces.Bind(prefix, value);
        }
    }
    std::erase_if(m_kept, [&](std::size_t i) { return m_items[i].removed; });
}

// A prefix of the element or of an attribute that no declaration binds is
// declared on the root element, with the namespace OpenDocument gives it.
void XmlMenderCore::DeclareUnboundPrefixes(std::size_t nameAt, std::size_t colon)
{
    const auto declare = [&](std::string_view prefix, std::size_t at) {
        if (!m_namespaces.Lookup(prefix).empty())
            return;
        const std::string_view name = m_namespaces.DeclareOnRoot(prefix, NamespaceForUndeclaredPrefix(prefix));
        Note(XmlMendKind::UndeclaredPrefix, at, prefix, name);
    };
    if (colon != npos)
        declare(m_in.substr(nameAt, colon - nameAt), nameAt);
    for (const std::size_t i : m_kept) {
        const TagItem& item = m_items[i];
        if (item.colon == npos)
            continue;
        const std::string_view prefix = m_in.substr(item.nameAt, item.colon - item.nameAt);
        if (prefix != "xmlns")
            declare(prefix, item.nameAt);
    }
}

// A paragraph (heading, list item, row, cell, page) opened right inside one of
// its own name: the open one lost its end tag, and is closed before this one.
void XmlMenderCore::CloseUnclosedSibling(std::size_t at, std::size_t nameAt, std::size_t nameEnd, std::size_t colon)
{
    if (m_open.size() < 2 || colon == npos)
        return;
    const std::string_view name = m_in.substr(nameAt, nameEnd - nameAt);
    if (NameOf(m_open.back()) != name)
        return;
    const std::string_view space = m_namespaces.Lookup(name.substr(0, colon - nameAt));
    const std::string_view local = name.substr(colon - nameAt + 1);
    for (const SelfExcluding& element : kSelfExcluding) {
        if (element.space == space && element.local == local) {
            Insert(at, "</");
            Put(name);
            Put(">");
            Note(XmlMendKind::MissingEndTag, at, name);
            Pop();
            return;
        }
    }
}

// Two attributes whose prefixes stand for the same namespace, with the same
// local name, are the same attribute: the first is kept.
void XmlMenderCore::RemoveExpandedDuplicates()
{
    const auto local = [&](std::size_t i) {
        return m_in.substr(m_items[i].colon + 1, m_items[i].nameEnd - m_items[i].colon - 1);
    };
    const auto prefix = [&](std::size_t i) {
        return m_in.substr(m_items[i].nameAt, m_items[i].colon - m_items[i].nameAt);
    };
    std::vector<std::size_t> prefixed;
    for (const std::size_t i : m_kept) {
        if (m_items[i].colon != npos && prefix(i) != "xmlns")
            prefixed.push_back(i);
    }
    if (prefixed.size() < 2)
        return;
    const auto same = [&](std::size_t a, std::size_t b) {
        return local(a) == local(b) && m_namespaces.Lookup(prefix(a)) == m_namespaces.Lookup(prefix(b));
    };
    if (prefixed.size() <= kPairwiseAttributes) {
        for (std::size_t a = 0; a < prefixed.size(); ++a) {
            for (std::size_t b = a + 1; b < prefixed.size(); ++b) {
                if (!m_items[prefixed[b]].removed && !m_items[prefixed[a]].removed && same(prefixed[a], prefixed[b]))
                    MarkDuplicate(prefixed[b], prefixed[a]);
            }
        }
    } else {
        // Sorted by local name, then namespace, then place: the first of each equal run stays.
        std::vector<std::pair<std::string_view, std::size_t>> keyed;
        for (const std::size_t i : prefixed)
            keyed.emplace_back(m_namespaces.Lookup(prefix(i)), i);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            return local(a.second) != local(b.second) ? local(a.second) < local(b.second) : a.first < b.first;
        });
        for (std::size_t k = 1, first = 0; k < keyed.size(); ++k) {
            if (local(keyed[k].second) == local(keyed[first].second) && keyed[k].first == keyed[first].first)
                MarkDuplicate(keyed[k].second, keyed[first].second);
            else
                first = k;
        }
    }
    std::erase_if(m_kept, [&](std::size_t i) { return m_items[i].removed; });
}

// A value's characters: "<" escaped, references as in text, the delimiter
// escaped in a value that had no quotes, forbidden characters removed, bytes
// that are no UTF-8 read as Windows-1252.
void XmlMenderCore::CleanValue(std::size_t from, std::size_t to, char quote)
{
    std::size_t p = from;
    while (p < to && m_giveUp == XmlGiveUp::None) {
        const auto c = static_cast<unsigned char>(m_in[p]);
        if (!kValueSpecial[c] || c == '>') {
            ++p;
        } else if (c == '<') {
            p = EscapeLessThan(p);
        } else if (c == '&') {
            p = Reference(p, quote, to);
        } else if (c == '"' || c == '\'') {
            if (c == static_cast<unsigned char>(quote))
                Replace(p, p + 1, c == '"' ? "&quot;" : "&apos;");
            ++p;
        } else if (c >= 0x80) {
            p = HighBytes(p, to, false);
        } else {
            p = Forbidden(p, to, false);
        }
    }
}

// Writes the tag with its edits, in the order of their places.
void XmlMenderCore::EmitTag(std::size_t at, std::size_t nameEnd, std::size_t closeAt, bool tagClosed, bool root)
{
    if (root && m_rootDeclarationsAt == npos) {
        Flush(nameEnd);
        m_rootDeclarationsAt = m_out->size();
    }
    for (const TagItem& item : m_items) {
        const std::string_view name = m_in.substr(item.nameAt, item.nameEnd - item.nameAt);
        if (item.junk) {
            Drop(item.start, item.end);
            Note(XmlMendKind::JunkInTag, item.start, {}, {}, CountCharacters(item.start, item.end));
            continue;
        }
        if (item.removed) {
            Drop(item.start, item.end);
            const bool lost = item.removal == XmlMendKind::AttributeWithoutValue ||
                              (item.removal == XmlMendKind::DuplicateAttribute && !item.sameValue);
            Note(item.removal, item.nameAt, name, {}, 1, XmlMendLoss{0, lost ? 1u : 0u});
            continue;
        }
        if (item.missingSpace) {
            Insert(item.nameAt, " ");
            Note(XmlMendKind::MissingSpace, item.nameAt, name);
        }
        if (item.quote == 0) {
            Insert(item.valueAt, "\"");
            CleanValue(item.valueAt, item.valueEnd, '"');
            Insert(item.valueEnd, "\"");
            Note(XmlMendKind::UnquotedValue, item.valueAt, name);
            continue;
        }
        if (item.dirty)
            CleanValue(item.valueAt, item.valueEnd, item.quote);
        if (!item.closed) {
            Insert(item.valueEnd, std::string_view(&item.quote, 1));
            Note(XmlMendKind::UnclosedValue, item.valueAt - 1, name);
        }
    }
    if (!tagClosed) {
        Insert(closeAt, ">");
        Note(XmlMendKind::UnclosedTag, at, m_in.substr(at + 1, nameEnd - at - 1));
    }
}

// "<name attributes>" or "<name attributes/>": npos when no element name follows
// the "<" (it is text then).
std::size_t XmlMenderCore::StartTag(std::size_t at)
{
    std::size_t colon = npos;
    const std::size_t nameAt = at + 1;
    const std::size_t nameEnd = ScanQName(nameAt, &colon);
    if (nameEnd == nameAt || (colon != npos && m_in.substr(nameAt, colon - nameAt) == "xmlns"))
        return npos;
    const bool root = m_phase == Phase::Prolog;
    std::size_t closeAt = 0;
    bool selfClosing = false;
    bool tagClosed = true;
    const std::size_t end = ParseAttributes(nameEnd, closeAt, selfClosing, tagClosed);
    if (m_phase == Phase::Content)
        CloseUnclosedSibling(at, nameAt, nameEnd, colon);
    const std::size_t bindingsBefore = m_namespaces.Mark();
    RemoveDuplicates();
    CheckNamespaceDeclarations();
    DeclareUnboundPrefixes(nameAt, colon);
    RemoveExpandedDuplicates();
    if (!selfClosing && m_open.size() >= static_cast<std::size_t>(kMaxOpenElements)) {
        m_giveUp = XmlGiveUp::TooDeep;
        return end;
    }
    EmitTag(at, nameEnd, closeAt, tagClosed, root);
    if (!selfClosing) {
        Push(nameAt, nameEnd, bindingsBefore);
        if (root)
            m_phase = Phase::Content;
        return end;
    }
    if (!root) {
        m_namespaces.UnbindTo(bindingsBefore);
        return end;
    }
    // A root written empty: what follows it waits as after any root's end tag.
    Flush(end);
    m_rootSlashAt = m_main.size() - 2;
    Push(nameAt, nameEnd, bindingsBefore);
    m_rootEnd.clear();
    m_phase = Phase::AfterRoot;
    m_out = &m_after;
    return end;
}
