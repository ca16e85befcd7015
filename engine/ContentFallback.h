// The content fallback: a salvaged content.xml stays when it is whole; a missing,
// cut or misplaced one gives way to the built-in template.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

// Makes sure the work folder holds a content.xml. A salvaged one of at least the
// template's size stays (the package fallback judges it later); a shorter one
// stays when it is a whole document, well-formed and holding the office body.
// Otherwise the template is written, after removing a link or a folder tree of
// that name. Never follows a link. False when it cannot be written.
[[nodiscard]] bool EnsureContentXml(const std::filesystem::path& workFolder);

// Whether content.xml is the salvaged one rather than the built-in template.
[[nodiscard]] bool ContentIsSalvaged(const std::filesystem::path& workFolder);

// What a content.xml holds: whether it is well-formed, and its slides (the
// draw:page elements of the office body's presentation).
struct ContentSurvey
{
    bool wellFormed = false;
    bool hasBody = false;
    std::size_t slides = 0;
};
// Reads the file at fd from its start in chunks. A read failure counts as not well-formed.
[[nodiscard]] ContentSurvey SurveyContent(int fd);

// Keeps the slides that lie before the damage of a content.xml whose bytes are
// fed in order: the bytes go to outFd as they come (memory stays bounded), and
// Finish cuts them after the last complete draw:page of the presentation and
// closes the elements still open there.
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
    // The slides kept, after checking the cut document with expat; 0 when no
    // slide was complete, the output failed or the result does not parse (the
    // output is then not to be used).
    [[nodiscard]] std::size_t Finish();

    struct State;

private:
    std::unique_ptr<State> m_state;
};
