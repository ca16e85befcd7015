// The mender's tokenizer: one pass over a part that is not well-formed, copying
// what is sound and mending each fault where it is. Shared by the files that
// implement it (XmlMenderCore.cpp: text, references, markup, end tags;
// XmlMenderTags.cpp: start tags, attributes, namespaces).
#pragma once

#include "engine/XmlCharacters.h"
#include "engine/XmlMender.h"
#include "engine/XmlNamespaceScope.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The bytes a run of characters cannot simply be copied past: controls, every
// byte beyond ASCII (checked as UTF-8, or read in the declared encoding) and
// the markup characters given.
constexpr std::array<bool, 256> SpecialBytes(std::string_view markup)
{
    std::array<bool, 256> special{};
    for (int c = 0; c < 0x20; ++c)
        special[c] = c != '\t' && c != '\n' && c != '\r';
    for (int c = 0x80; c < 0x100; ++c)
        special[c] = true;
    for (const char c : markup)
        special[static_cast<unsigned char>(c)] = true;
    return special;
}

class XmlMenderCore
{
public:
    XmlMenderCore(std::string_view part, std::vector<XmlMend>& mends);

    // Reads the whole part; None when it came out whole (see TakeOutput).
    [[nodiscard]] XmlGiveUp Run();
    [[nodiscard]] std::string TakeOutput() { return std::move(m_main); }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    enum class Phase : std::uint8_t
    {
        Prolog,    // before the root element
        Content,   // inside it
        AfterRoot, // its end tag seen: what follows is held back until it is known to be only space
    };

    enum class Encoding : std::uint8_t
    {
        Utf8,        // bytes that are no UTF-8 are read as Windows-1252, each run a fault
        Latin1,      // as declared: every byte beyond ASCII is a character of ISO 8859-1
        Windows1252, // as declared
    };

    // An element open at this point: its name in the part, and the namespace
    // declarations in scope before it.
    struct OpenElement
    {
        std::size_t nameAt;
        std::uint32_t nameLength;
        std::uint32_t bindingsBefore;
    };

    // The first place at or after a point where a text occurs, remembered so
    // that looking again from a later point costs nothing until it is passed.
    struct Finder
    {
        std::string_view needle;
        std::size_t searchedFrom = npos;
        std::size_t at = npos;
    };

    // One attribute of a start tag, or characters in it that make none.
    struct TagItem
    {
        bool junk = false;
        bool removed = false;
        XmlMendKind removal = XmlMendKind::DuplicateAttribute;
        bool missingSpace = false; // nothing between it and the previous attribute
        bool dirty = false;        // its value holds characters to look at
        bool sameValue = false;    // removed as a duplicate whose value was the first one's
        bool closed = true;        // its value's closing quote was there
        char quote = '"';          // 0: the value had no quotes
        std::size_t start = 0;     // junk: its start; an attribute: where the space before its name begins
        std::size_t end = 0;       // after the item (the closing quote included)
        std::size_t nameAt = 0;
        std::size_t nameEnd = 0;
        std::size_t colon = npos;
        std::size_t valueAt = 0;
        std::size_t valueEnd = 0;
    };

    struct ValueEnd
    {
        std::size_t end;    // where the value's characters end
        std::size_t resume; // where the tag goes on
        bool closed;
        bool dirty;
    };

    // Emission: the part is copied through, with edits in the order of their places.
    void Flush(std::size_t to);
    void Put(std::string_view text) { m_out->append(text); }
    void Replace(std::size_t at, std::size_t end, std::string_view text);
    void Drop(std::size_t at, std::size_t end);
    void Insert(std::size_t at, std::string_view text);
    void Note(XmlMendKind kind, std::size_t at, std::string_view subject = {}, std::string_view detail = {},
              std::uint64_t count = 1, XmlMendLoss loss = {});

    // XmlMenderCore.cpp
    std::size_t Declaration();
    void Prolog();
    void Content();
    void AfterRoot();
    void Finish();
    void Reopen(std::size_t at);
    std::size_t Find(Finder& finder, std::size_t from) const;
    std::size_t TextBeforeRoot(std::size_t at);
    // Each reads from at, never at or past limit.
    // inText: the characters are the part's text (a removed one is a loss).
    std::size_t HighBytes(std::size_t at, std::size_t limit, bool inText);
    std::size_t Forbidden(std::size_t at, std::size_t limit, bool inText);
    std::size_t Reference(std::size_t at, char quote, std::size_t limit);
    std::size_t Markup(std::size_t at);
    std::size_t EscapeLessThan(std::size_t at);
    std::size_t Section(std::size_t from, Finder& closing, bool comment);
    std::size_t ProcessingInstruction(std::size_t at);
    std::size_t Doctype(std::size_t at);
    std::size_t EndTag(std::size_t at);
    void CleanRun(std::size_t from, std::size_t to, bool comment, bool inText);
    void Push(std::size_t nameAt, std::size_t nameEnd, std::size_t bindingsBefore);
    void Pop();
    std::string_view ValueOf(const TagItem& item) const
    {
        return m_in.substr(item.valueAt, item.valueEnd - item.valueAt);
    }
    std::string_view NameOf(const OpenElement& element) const
    {
        return m_in.substr(element.nameAt, element.nameLength);
    }
    std::size_t ScanQName(std::size_t at, std::size_t* colon = nullptr);
    std::uint64_t CountCharacters(std::size_t from, std::size_t to) const;

    // XmlMenderTags.cpp
    std::size_t StartTag(std::size_t at);
    std::size_t ParseAttributes(std::size_t from, std::size_t& closeAt, bool& selfClosing, bool& tagClosed);
    std::size_t JunkEnd(std::size_t at);
    ValueEnd QuotedValue(std::size_t open) const;
    std::size_t AttributeBefore(std::size_t from, std::size_t quote) const;
    bool PlausibleClose(std::size_t open, std::size_t quote) const;
    // The item is removed as a second attribute of the first one's name.
    void MarkDuplicate(std::size_t item, std::size_t first);
    void RemoveDuplicates();
    void CheckNamespaceDeclarations();
    void DeclareUnboundPrefixes(std::size_t nameAt, std::size_t colon);
    void CloseUnclosedSibling(std::size_t at, std::size_t nameAt, std::size_t nameEnd, std::size_t colon);
    void RemoveExpandedDuplicates();
    void EmitTag(std::size_t at, std::size_t nameEnd, std::size_t closeAt, bool tagClosed, bool root);
    void CleanValue(std::size_t from, std::size_t to, char quote);

    std::string_view m_in;
    std::size_t m_n;
    std::vector<XmlMend>& m_mends;
    XmlGiveUp m_giveUp = XmlGiveUp::None;
    Encoding m_encoding = Encoding::Utf8;
    Phase m_phase = Phase::Prolog;
    std::size_t m_pos = 0;
    std::size_t m_textStart = 0; // where the character data now being read began

    std::string m_main;  // the mended part
    std::string m_after; // what followed the root's end tag, held back
    std::string* m_out = &m_main;
    std::size_t m_copyFrom = 0;

    std::vector<OpenElement> m_open;
    XmlNamespaceScope m_namespaces;
    std::size_t m_rootDeclarationsAt = npos; // in m_main, after the root's name
    std::string m_rootEnd;                   // the root's end tag, held back
    std::size_t m_rootSlashAt = npos;        // in m_main, the "/" of a root written empty
    bool m_reopened = false;                 // the root took in content after its end tag

    std::vector<TagItem> m_items;    // the current start tag's
    std::vector<std::size_t> m_kept; // indexes of its attributes still kept
    XmlNameCharacters m_names;
    bool m_anyEntity = false;                 // a document type with an external part: any entity may be defined there
    std::vector<std::string_view> m_entities; // declared in the document type's internal part
    Finder m_commentEnd{"-->"};
    Finder m_cdataEnd{"]]>"};
    Finder m_piEnd{"?>"};
};
