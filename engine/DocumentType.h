// The kinds of OpenDocument file repaired (presentations, text documents,
// spreadsheets, drawings, and the templates of each): their media types,
// extensions and names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class DocumentKind : std::uint8_t
{
    Presentation,
    Text,
    Spreadsheet,
    Drawing,
};

struct DocumentType
{
    DocumentKind kind = DocumentKind::Presentation;
    bool isTemplate = false; // .otp, .ott, .ots, .otg

    friend bool operator==(const DocumentType&, const DocumentType&) = default;
};

// The media type the mimetype file and the manifest's root entry carry:
// "application/vnd.oasis.opendocument.text-template" and so on.
[[nodiscard]] std::string_view DocumentMediaType(DocumentType type);

// "presentation", "text", "spreadsheet", "drawing", with "-template" after
// the kind for a template: the name the reports give.
[[nodiscard]] std::string_view DocumentTypeName(DocumentType type);

// The type whose media type the text is exactly; nothing for any other text.
[[nodiscard]] std::optional<DocumentType> DocumentTypeOfMediaType(std::string_view mediaType);

// The type a file name's extension gives (any case); nothing for another extension.
[[nodiscard]] std::optional<DocumentType> DocumentTypeOfName(std::string_view fileName);

// Whether the text is one of the media types the OpenDocument standard defines
// for a package (the family's and the others: formulas, charts, images,
// master documents, web pages, databases).
[[nodiscard]] bool IsOpenDocumentMediaType(std::string_view mediaType);

// Every extension of the family, without dots.
extern const std::array<std::string_view, 8> kDocumentExtensions;
