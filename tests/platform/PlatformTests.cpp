// The platform stand-ins: the private temporary folder, link handling, exclusive
// opening and text conversions.

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a fresh folder for each test and afterwards restores the old value, or unsets
// it if there was none, so PrivateTempFolder never works in the real temporary folder.
class PrivateTempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        // The value is copied because the pointer from getenv may be invalidated by the setenv
        // that follows.
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TMPDIR", m_dir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // The folder name is a fixed prefix plus the user id, placed directly inside TMPDIR.
    fs::path Expected() const { return m_dir / ("tavrel-deckmend-" + std::to_string(getuid())); }

    TempDir m_dir;
    std::optional<std::string> m_old;
};

TEST_F(PrivateTempFolderTest, CreatedPrivateAndReused)
{
    platform::Path folder;
    ASSERT_EQ(platform::PrivateTempFolder(folder), 0);
    EXPECT_EQ(folder, Expected());
    struct stat st = {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The mode is widened by hand; the second call must reuse the folder and narrow it back to
    // 0700.
    chmod(folder.c_str(), 0755);
    ASSERT_EQ(platform::PrivateTempFolder(folder), 0);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "opened up by someone: made private again";
}

TEST_F(PrivateTempFolderTest, RefusesALinkOrAFile)
{
    fs::create_directory(m_dir / "elsewhere");
    // A link is refused with ELOOP even though it leads to a real folder.
    fs::create_directory_symlink(m_dir / "elsewhere", Expected());
    platform::Path folder;
    EXPECT_EQ(platform::PrivateTempFolder(folder), ELOOP);
    fs::remove(Expected());
    WriteFileBytes(Expected(), "x");
    EXPECT_EQ(platform::PrivateTempFolder(folder), ENOTDIR);
}

TEST(FileSystem, LinksAreNeverFollowed)
{
    TempDir dir;
    WriteFileBytes(dir / "real", "data");
    fs::create_symlink(dir / "real", dir / "link");
    platform::FileHandle handle;
    // Reading and writing through the link both fail. KindOf reports Other rather than the
    // target's kind, and the target's bytes stay untouched.
    EXPECT_NE(platform::OpenForRead(dir / "link", handle), 0);
    EXPECT_NE(platform::CreateForWrite(dir / "link", handle), 0);
    EXPECT_EQ(platform::KindOf(dir / "link"), platform::PathKind::Other);
    EXPECT_EQ(ReadFileBytes(dir / "real"), "data");
    // CreateFolder gives ENOTDIR for a link or a file at the name, and EEXIST only for a real
    // folder.
    EXPECT_EQ(platform::CreateFolder(dir / "link"), ENOTDIR);
    EXPECT_EQ(platform::CreateFolder(dir / "real"), ENOTDIR);
    fs::create_directory(dir / "sub");
    EXPECT_EQ(platform::CreateFolder(dir / "sub"), EEXIST);
}

TEST(FileSystem, RenameNotReplacingKeepsWhatHasTheName)
{
    TempDir dir;
    WriteFileBytes(dir / "new", "new");
    const struct
    {
        const char* what;
        std::function<void()> place;
    } taken[] = {
        {"a file", [&] { WriteFileBytes(dir / "taken", "old"); }},
        {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", dir / "taken"); }},
        {"a folder", [&] { fs::create_directory(dir / "taken"); }},
    };
    // Each case places a different kind of entry at "taken". The rename must refuse with EEXIST
    // and leave "new" whole, and the entry is removed before the next case.
    for (const auto& c : taken) {
        c.place();
        EXPECT_EQ(platform::RenameNotReplacing(dir / "new", dir / "taken"), EEXIST) << c.what;
        EXPECT_EQ(ReadFileBytes(dir / "new"), "new") << c.what;
        fs::remove(dir / "taken");
    }
    ASSERT_EQ(platform::RenameNotReplacing(dir / "new", dir / "free"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "free"), "new");
    // symlink_status is used so that even a link left at the old name would count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "new")));
}

TEST(FileSystem, ExclusiveOpenFailsWhileAnotherHoldsTheFile)
{
    TempDir dir;
    WriteFileBytes(dir / "f", "x");
    platform::FileHandle first, second;
    ASSERT_EQ(platform::OpenExclusiveForRead(dir / "f", first), 0);
    // While the first handle holds the file, the second open fails with EWOULDBLOCK; once the
    // first is closed, the open succeeds.
    EXPECT_EQ(platform::OpenExclusiveForRead(dir / "f", second), EWOULDBLOCK);
    EXPECT_EQ(first.Close(), 0);
    EXPECT_EQ(platform::OpenExclusiveForRead(dir / "f", second), 0);
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
}

TEST(Text, ConversionsTable)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    };
    // Each row is checked both ways; the four-byte sequence of the last row becomes a surrogate
    // pair in UTF-16.
    const Case cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FromUtf8(c.utf8), c.utf16);
        EXPECT_EQ(platform::ToUtf8(c.utf16), c.utf8);
    }
    // Invalid input never fails: each bad sequence becomes U+FFFD.
    EXPECT_EQ(platform::FromUtf8("a\xE9z"), u"a\uFFFDz");
    EXPECT_EQ(platform::FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD") << "overlong forms are refused";
    EXPECT_EQ(platform::FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
    // A lone high surrogate has no UTF-8 form, so it comes out as the three-byte encoding of
    // U+FFFD.
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    // WidenLatin1 maps each byte to the code unit of the same value without any UTF-8 decoding.
    EXPECT_EQ(platform::WidenLatin1("\xE9\xFF"), u"\u00E9\u00FF");
}

// A path keeps its bytes through UTF-16 whatever they are: a byte outside a
// well-formed sequence is a lone surrogate and comes back as itself, and it is
// shown escaped.
TEST(Text, PathsKeepBytesThatAreNotUtf8)
{
    for (const std::string& bytes : {std::string("caf\xE9.odp"), std::string("\xC0\xAF\xE2\x82/x\xFF"),
                                     std::string("caf\xC3\xA9 \xF0\x9F\x98\x80.odp"), std::string("\xED\xA0\x80")}) {
        const std::u16string text = platform::FromPath(bytes);
        EXPECT_EQ(platform::ToPath(text).native(), bytes);
        EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos);
    }
    // A byte outside a well-formed sequence becomes 0xDC00 plus the byte: 0xE9 turns into 0xDCE9,
    // which is how ToPath can restore it.
    EXPECT_EQ(platform::FromPath("caf\xE9.odp"), u"caf\xDCE9.odp");
    EXPECT_EQ(platform::FromPath("caf\xC3\xA9"), u"caf\u00E9") << "UTF-8 reads as itself";
    EXPECT_EQ(platform::EscapeUndecodedBytes(platform::FromPath("/d/caf\xE9\xFF.odp")), u"/d/caf\\xE9\\xFF.odp");
    // An escape already written into the text is left exactly as it stands.
    EXPECT_EQ(platform::EscapeUndecodedBytes(u"caf\u00E9 \\x41"), u"caf\u00E9 \\x41");
    // Texts that are not paths still never carry stray bytes.
    EXPECT_EQ(platform::ToUtf8(u"caf\xDCE9"), "caf\xEF\xBF\xBD");
}

} // namespace
