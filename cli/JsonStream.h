// Pretty JSON written piece by piece: a report of 100,000 entries is never held
// in memory whole, neither as a document nor as text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class JsonStream
{
public:
    explicit JsonStream(std::FILE* out)
        : m_out(out)
    {
    }
    // An object or array, as a member's value (after Key), an array's item, or the whole text.
    void Open(char bracket);
    void Close();
    // The next member's key, inside an object.
    void Key(std::string_view key);
    // A whole value: the member's after Key, or the array's next item. Text
    // that is not UTF-8 is replaced rather than refused.
    void Put(const nlohmann::ordered_json& value);
    // Ends the text with a line break.
    void End();

private:
    void BeginValue();
    void Write(std::string_view text);
    std::string Indent() const;

    struct Level
    {
        char close;
        bool empty = true;
    };
    std::FILE* m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};
