// The built-in content.xml of each kind, as the bytes the build embedded.
#include "engine/ContentTemplate.h"

// Each array is defined in another translation unit and pairs with the size that follows it; Bytes
// uses that size, so no array needs a closing null byte.
extern const unsigned char kContentTemplateBytes[];
extern const std::size_t kContentTemplateBytesSize;
extern const unsigned char kTextContentBytes[];
extern const std::size_t kTextContentBytesSize;
extern const unsigned char kSpreadsheetContentBytes[];
extern const std::size_t kSpreadsheetContentBytesSize;
extern const unsigned char kDrawingContentBytes[];
extern const std::size_t kDrawingContentBytesSize;

namespace {

// Views the embedded bytes as characters without copying; the arrays have static storage, so the
// view stays valid for the whole run.
std::string_view Bytes(const unsigned char* bytes, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

} // namespace

std::string_view ContentTemplate(DocumentKind kind)
{
    switch (kind) {
    // The presentation leaves the switch and shares the final return with any value outside the
    // four kinds.
    case DocumentKind::Presentation: break;
    case DocumentKind::Text: return Bytes(kTextContentBytes, kTextContentBytesSize);
    case DocumentKind::Spreadsheet: return Bytes(kSpreadsheetContentBytes, kSpreadsheetContentBytesSize);
    case DocumentKind::Drawing: return Bytes(kDrawingContentBytes, kDrawingContentBytesSize);
    }
    return Bytes(kContentTemplateBytes, kContentTemplateBytesSize);
}
