// The content fallback: a salvaged content.xml stays when it is whole; a missing,
// cut or misplaced one gives way to the built-in template of its kind.
#pragma once

#include "engine/DocumentType.h"

#include <cstddef>
#include <filesystem>
#include <memory>

// Makes sure the work folder holds a content.xml. A salvaged one of at least the
// template's size stays (the package fallback judges it later); a shorter one
// stays when it is a whole document, well-formed and holding the office body.
// Otherwise the template of the kind is written, after removing a link or a
// folder tree of that name. Never follows a link. 0, or the errno value of what
// could not be done.
[[nodiscard]] int EnsureContentBody(const std::filesystem::path& workFolder, DocumentKind kind);

// Whether content.xml is the salvaged one rather than the kind's built-in template.
[[nodiscard]] bool ContentIsSalvaged(const std::filesystem::path& workFolder, DocumentKind kind);

// What a content.xml holds: whether it is well-formed, and the units of its
// body, by what the body is: the pages (draw:page) of a presentation or a
// drawing, the paragraphs (text:p and text:h, at any depth) of a text
// document, the rows (table:table-row) of a spreadsheet's sheets.
struct ContentSurvey
{
    bool wellFormed = false;
    bool hasBody = false;
    std::size_t units = 0;
};
// Reads the file at fd from its start in chunks. A read failure counts as not well-formed.
[[nodiscard]] ContentSurvey SurveyContent(int fd);

// Keeps what lies before the damage of a content.xml whose bytes are fed in
// order: the bytes go to outFd as they come (memory stays bounded), and Finish
// cuts them after the last whole part of the body (a page of a presentation or
// a drawing, a child of a text document's office:text, a row or a sheet of a
// spreadsheet) and closes the elements still open there.
class ContentPrefix
{
public:
    explicit ContentPrefix(int outFd);
    ~ContentPrefix();
    ContentPrefix(const ContentPrefix&) = delete;
    ContentPrefix& operator=(const ContentPrefix&) = delete;

    // False once the document broke (the bytes after the first error are not
    // needed) or the output could not be written.
    bool Feed(const char* data, std::size_t size);
    // The units kept (see ContentSurvey), after checking the cut document with
    // expat; 0 when none was complete, the output failed or the result does
    // not parse (the output is then not to be used).
    [[nodiscard]] std::size_t Finish();

    struct State;

private:
    std::unique_ptr<State> m_state;
};
