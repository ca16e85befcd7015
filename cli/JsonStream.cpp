// Writing pretty JSON in pieces, laid out as a whole document's dump with two blanks per level.
#include "cli/JsonStream.h"

void JsonStream::Write(std::string_view text)
{
    // A closed output ends the printing, not the run.
    (void)std::fwrite(text.data(), 1, text.size(), m_out);
}

std::string JsonStream::Indent() const
{
    return std::string(2 * m_levels.size(), ' ');
}

void JsonStream::BeginValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Write(m_levels.back().empty ? "\n" : ",\n");
    m_levels.back().empty = false;
    Write(Indent());
}

void JsonStream::Open(char bracket)
{
    BeginValue();
    Write(std::string_view(&bracket, 1));
    m_levels.push_back(Level{bracket == '{' ? '}' : ']'});
}

void JsonStream::Close()
{
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (!level.empty)
        Write("\n" + Indent());
    Write(std::string_view(&level.close, 1));
}

void JsonStream::Key(std::string_view key)
{
    BeginValue();
    Write(nlohmann::ordered_json(key).dump() + ": ");
    m_afterKey = true;
}

void JsonStream::Put(const nlohmann::ordered_json& value)
{
    BeginValue();
    std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // A dumped value starts at the left margin; strings hold no raw line breaks.
    const std::string indent = Indent();
    std::string placed;
    placed.reserve(text.size());
    for (const char c : text) {
        placed += c;
        if (c == '\n')
            placed += indent;
    }
    Write(placed);
}

void JsonStream::End()
{
    Write("\n");
}
