// The package fallback over small salvaged trees.
#include "engine/ContentTemplate.h"
#include "engine/ManifestWriter.h"
#include "engine/PackageFallback.h"
#include "engine/PackageXmlScan.h"
#include "platform/FolderTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The mimetype of a presentation, written into trees that should be taken as one.
constexpr std::string_view kPresentation = "application/vnd.oasis.opendocument.presentation";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Declares every prefix that Image and the bodies use, so the parts parse with their prefixes
// bound.
constexpr std::string_view kNamespaces = " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                                         " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
                                         " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

std::string Document(std::string_view root, std::optional<std::string_view> version, std::string_view body)
{
    // With version unset the root carries no office:version attribute at all, which differs from
    // an empty one.
    std::string xml(kDeclaration);
    xml += "<" + std::string(root) + std::string(kNamespaces);
    if (version)
        xml += " office:version=\"" + std::string(*version) + "\"";
    return xml + ">" + std::string(body) + "</" + std::string(root) + ">";
}

// By default content.xml holds an empty office:body and nothing that refers to a file.
std::string Content(std::optional<std::string_view> version, std::string_view body = "<office:body/>")
{
    return Document("office:document-content", version, body);
}

std::string Styles(std::optional<std::string_view> version, std::string_view body = "<office:styles/>")
{
    return Document("office:document-styles", version, body);
}

std::string Image(std::string_view href)
{
    // The href is inserted as it stands, so a case can pass entities or odd paths straight into
    // the XML.
    return "<draw:frame><draw:image xlink:href=\"" + std::string(href) + "\"/></draw:frame>";
}

// The full-path and media-type of every entry but the root, read from the bytes.
std::vector<std::string> ListedEntries(const std::string& manifest)
{
    std::vector<std::string> entries;
    const std::string pathKey = "manifest:full-path=\"";
    const std::string typeKey = "manifest:media-type=\"";
    // Each full-path is followed by the media-type after it in the same entry; the root "/" is
    // left out.
    for (std::size_t at = manifest.find(pathKey); at != std::string::npos; at = manifest.find(pathKey, at)) {
        at += pathKey.size();
        const std::string path = manifest.substr(at, manifest.find('"', at) - at);
        const std::size_t type = manifest.find(typeKey, at) + typeKey.size();
        if (path != "/")
            entries.push_back(path + " " + manifest.substr(type, manifest.find('"', type) - type));
    }
    return entries;
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Searches again from one past each match, so overlapping matches count as well.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PackageFallbackTest : public ::testing::Test
{
protected:
    fs::path PathOf(const std::string& relative) const { return m_dir.Path() / relative; }

    void Write(const std::string& relative, std::string_view bytes) const
    {
        fs::create_directories(PathOf(relative).parent_path());
        WriteFileBytes(PathOf(relative), bytes);
    }
    std::string Read(const std::string& relative) const { return ReadFileBytes(PathOf(relative)); }
    bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(PathOf(relative))); }
    // A default DocumentType gives no kind, so every test relies on the tree's own files to tell
    // the document apart.
    bool Run() const { return EnsurePackageFiles(m_dir.Path(), DocumentType{}); }
    std::string Manifest() const { return Read("META-INF/manifest.xml"); }

    std::map<std::string, std::string> Snapshot() const
    {
        // Path to bytes for every file ListTree reports, so comparing two snapshots checks the
        // whole tree at once.
        std::map<std::string, std::string> files;
        for (const std::string& path : ListTree(m_dir.Path()))
            files[path] = Read(path);
        return files;
    }

    TempDir m_dir;
};

TEST_F(PackageFallbackTest, RebuildsTheExampleManifestByteForByte)
{
    Write("mimetype", kPresentation);
    Write("content.xml", Content("1.3", Image("Pictures/a.png")));
    Write("styles.xml", Styles("1.3"));
    Write("Pictures/a.png", "png");
    Write("Thumbnails/thumbnail.png", "thumb");

    EXPECT_TRUE(Run());

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/>\n"
        " <manifest:file-entry manifest:full-path=\"Pictures/a.png\" manifest:media-type=\"image/png\"/>\n"
        " <manifest:file-entry manifest:full-path=\"Thumbnails/thumbnail.png\" manifest:media-type=\"image/png\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>";
    // Pins the literal's own length, so an accidental edit to the expected text shows up here
    // first.
    ASSERT_EQ(expected.size(), 679u);
    EXPECT_EQ(Manifest(), expected);
    // The manifest is the only file added; the mimetype is never listed in it, and the root entry
    // comes before the others, which are sorted.
    EXPECT_EQ(ListTree(m_dir.Path()),
              (std::vector<std::string>{"META-INF/manifest.xml", "Pictures/a.png", "Thumbnails/thumbnail.png",
                                        "content.xml", "mimetype", "styles.xml"}));
}

TEST_F(PackageFallbackTest, LeavesASoundPackageByteForByteUnchanged)
{
    Write("mimetype", kPresentation);
    // The draw:object reference to Object 1 is a sound reference that needs no placeholder.
    Write("content.xml", Content("1.3", Image("Pictures/a.png") + "<draw:object xlink:href=\"./Object 1\"/>"));
    Write("styles.xml", Styles("1.3", Image("Pictures/bg.jpg")));
    Write("meta.xml", Document("office:document-meta", "1.3", ""));
    Write("settings.xml", Document("office:document-settings", "1.3", ""));
    // A minimal salvaged manifest is kept as it is, not rebuilt, once it is well-formed.
    Write("META-INF/manifest.xml", "<manifest:manifest/>");
    Write("Pictures/a.png", "a");
    Write("Pictures/bg.jpg", "bg");
    // Only the top-level parts are checked: an object's own malformed content stays.
    Write("Object 1/content.xml", "<broken");
    // Nothing in the tree may change, the unparsed object content included.
    const auto before = Snapshot();

    EXPECT_TRUE(Run());

    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PackageFallbackTest, MalformedLargeContentBecomesTheTemplateAndTheManifestLosesItsVersion)
{
    std::string content = Content("1.3", Image("Pictures/lost.png") + "<text:p>" + std::string(5000, 'x'));
    // Larger than the template, so the replacement cannot be told apart by size alone.
    ASSERT_GT(content.size(), kContentTemplateSize);
    Write("mimetype", kPresentation);
    Write("content.xml", content); // the paragraph is never closed
    Write("styles.xml", Styles("1.3"));

    EXPECT_TRUE(Run());

    EXPECT_EQ(Read("content.xml"), ContentTemplate(DocumentKind::Presentation));
    // The template says 1.1, so no version is written even though styles.xml says 1.3.
    EXPECT_EQ(CountOf(Manifest(), "manifest:version"), 0u);
    EXPECT_NE(Manifest().find("<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:"
                              "1.0\">\n <manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\""
                              "application/vnd.oasis.opendocument.presentation\"/>\n"),
              std::string::npos);
    // References of the replaced content no longer count.
    EXPECT_FALSE(Exists("Pictures/lost.png"));
}

struct MalformedPartCase
{
    const char* part;
};

class MalformedPartTest : public PackageFallbackTest, public ::testing::WithParamInterface<MalformedPartCase>
{
};

TEST_P(MalformedPartTest, IsRemovedAndNotListed)
{
    const std::string part = GetParam().part;
    Write("mimetype", kPresentation);
    // Every part is sound at 1.2 except the one the parameter breaks.
    Write("content.xml", Content("1.2"));
    Write("styles.xml", Styles("1.2"));
    Write("meta.xml", Document("office:document-meta", "1.2", ""));
    Write("settings.xml", Document("office:document-settings", "1.2", ""));
    Write("META-INF/manifest.xml", "<manifest:manifest/>");
    Write(part, "<office:document><unclosed></office:document>");

    EXPECT_TRUE(Run());

    // A malformed manifest is rebuilt from the tree; its root element and its root entry both
    // carry the content's 1.2, hence two occurrences.
    if (part == "META-INF/manifest.xml") {
        EXPECT_EQ(ListedEntries(Manifest()),
                  (std::vector<std::string>{"content.xml text/xml", "meta.xml text/xml", "settings.xml text/xml",
                                            "styles.xml text/xml"}));
        EXPECT_EQ(CountOf(Manifest(), "manifest:version=\"1.2\""), 2u);
    } else {
        EXPECT_FALSE(Exists(part));
        // Any other malformed part is removed, and the sound salvaged manifest is left as it was.
        EXPECT_EQ(Manifest(), "<manifest:manifest/>"); // a salvaged sound manifest stays as it was
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, MalformedPartTest,
                         ::testing::Values(MalformedPartCase{"styles.xml"}, MalformedPartCase{"meta.xml"},
                                           MalformedPartCase{"settings.xml"},
                                           MalformedPartCase{"META-INF/manifest.xml"}));

TEST_F(PackageFallbackTest, RemovedStylesAddNoPlaceholdersAndAreNotListed)
{
    // No mimetype and no manifest here, so both are written from scratch.
    Write("content.xml", Content("1.3"));
    Write("styles.xml", Styles("1.3", Image("Pictures/bg.png") + "<unclosed>"));

    EXPECT_TRUE(Run());

    // The references of a removed styles.xml count for nothing: no placeholder for bg.png, and
    // styles.xml is not listed.
    EXPECT_FALSE(Exists("styles.xml"));
    EXPECT_FALSE(Exists("Pictures/bg.png"));
    EXPECT_EQ(ListedEntries(Manifest()), (std::vector<std::string>{"content.xml text/xml"}));
}

struct WellFormednessCase
{
    const char* name;
    std::string bytes;
    bool kept;
};

class WellFormednessTest : public PackageFallbackTest, public ::testing::WithParamInterface<WellFormednessCase>
{
};

// meta.xml carries each case: kept when well-formed, removed otherwise.
TEST_P(WellFormednessTest, DecidesWhetherThePartStays)
{
    Write("mimetype", kPresentation);
    Write("content.xml", Content("1.3"));
    // A sound manifest keeps the listing out of the check, so only the existence of meta.xml tells
    // the outcome.
    Write("META-INF/manifest.xml", "<manifest:manifest/>");
    Write("meta.xml", GetParam().bytes);

    EXPECT_TRUE(Run());

    EXPECT_EQ(Exists("meta.xml"), GetParam().kept);
}

std::string Utf16LittleEndian(std::string_view ascii)
{
    // A little-endian byte order mark followed by each ASCII character and a zero byte; characters
    // beyond ASCII would not be encoded correctly.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WellFormednessTest,
    ::testing::Values(
        WellFormednessCase{"UnboundPrefix", "<drax:page/>", true},
        WellFormednessCase{"NoDeclaration", "<a><b/></a>", true},
        WellFormednessCase{"LowerCaseUtf8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true},
        WellFormednessCase{"Latin1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xE9</a>", true},
        WellFormednessCase{"UsAscii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>", true},
        WellFormednessCase{"Utf16", Utf16LittleEndian("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), true},
        WellFormednessCase{"EntityInAttribute", "<a b=\"&amp;&#65;\"/>", true},
        WellFormednessCase{"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", false},
        WellFormednessCase{"Latin9", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a/>", false},
        WellFormednessCase{"Empty", "", false},
        WellFormednessCase{"DeclarationOnly", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", false},
        WellFormednessCase{"MismatchedTag", "<a><b></a></b>", false}, WellFormednessCase{"TwoRoots", "<a/><b/>", false},
        WellFormednessCase{"UndefinedEntity", "<a>&nbsp;</a>", false},
        WellFormednessCase{"DuplicateAttribute", "<a x=\"1\" x=\"2\"/>", false},
        WellFormednessCase{"NulByte", std::string("<a>\0</a>", 8), false},
        WellFormednessCase{"InvalidUtf8", "<a>\xC3\x28</a>", false},
        WellFormednessCase{"CutInsideATag", "<a><b x=\"1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageFallbackTest, ReadsALargePartAcrossChunkBoundaries)
{
    // Many references and a two-byte character on every possible chunk seam.
    std::string body;
    // Over 300000 bytes of frames, each followed by three two-byte characters, so some chunk
    // boundary falls inside a character whatever the chunk size.
    for (int i = 0; body.size() < 300000; ++i)
        body += Image("Pictures/p" + std::to_string(i) + ".png") + "<text:p>\xC3\xA9\xC3\xA9\xC3\xA9</text:p>";
    Write("content.xml", Content("1.3", body));
    // The error comes after 200000 blanks, so a check that stopped early would keep styles.xml.
    Write("styles.xml", Styles("1.3", std::string(200000, ' ') + "<unclosed>"));

    EXPECT_TRUE(Run());

    // content.xml is sound despite its size and is kept, with a placeholder for every one of its
    // more than a thousand references.
    EXPECT_NE(Read("content.xml"), ContentTemplate(DocumentKind::Presentation));
    EXPECT_FALSE(Exists("styles.xml")); // its error lies beyond the first chunks
    EXPECT_TRUE(Exists("Pictures/p0.png"));
    const std::vector<std::string> files = ListTree(m_dir.Path() / "Pictures");
    EXPECT_GT(files.size(), 1000u);
    EXPECT_EQ(CountOf(Manifest(), "manifest:version=\"1.3\""), 2u);
}

struct VersionCase
{
    const char* name;
    // nullopt writes no office:version attribute; an empty string writes one with an empty value.
    std::optional<std::string_view> content; // office:version of content.xml
    std::optional<std::string_view> styles;  // of styles.xml, when there is one
    bool stylesPresent;
    // The version the manifest must carry on both its root and its root entry, or "" when it
    // carries none.
    const char* written; // "" for none
};

class ManifestVersionTest : public PackageFallbackTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(ManifestVersionTest, FollowsTheDocument)
{
    const VersionCase& c = GetParam();
    Write("content.xml", Content(c.content));
    if (c.stylesPresent)
        Write("styles.xml", Styles(c.styles));

    EXPECT_TRUE(Run());

    const std::string written = c.written;
    // The version is written twice or not at all, never once.
    if (written.empty()) {
        EXPECT_EQ(CountOf(Manifest(), "manifest:version"), 0u);
    } else {
        EXPECT_EQ(CountOf(Manifest(), "manifest:version"), 2u);
        EXPECT_EQ(CountOf(Manifest(), "manifest:version=\"" + written + "\""), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestVersionTest,
                         ::testing::Values(VersionCase{"Content13", "1.3", "1.2", true, "1.3"},
                                           VersionCase{"Content11", "1.1", "1.3", true, ""},
                                           VersionCase{"Content12NoStyles", "1.2", std::nullopt, false, "1.2"},
                                           VersionCase{"ContentWithoutVersionTakesStyles", std::nullopt, "1.3", true,
                                                       "1.3"},
                                           VersionCase{"NeitherHasOne", std::nullopt, std::nullopt, true, ""},
                                           VersionCase{"EmptyVersionIsNotReplaced", "", "1.3", true, ""},
                                           VersionCase{"TwoDigitMinor", "1.10", std::nullopt, false, "1.10"},
                                           VersionCase{"Major2", "2.0", std::nullopt, false, "2.0"},
                                           VersionCase{"ThreeParts", "1.2.1", std::nullopt, false, ""},
                                           VersionCase{"LeadingBlank", " 1.3", std::nullopt, false, ""},
                                           VersionCase{"NotDigits", "1.x", std::nullopt, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageFallbackTest, VersionIsTakenOnlyFromTheRootElement)
{
    // An office:version below the root does not count, so the manifest has no version.
    Write("content.xml", Content(std::nullopt, "<office:body office:version=\"1.3\"/>"));

    EXPECT_TRUE(Run());

    EXPECT_EQ(CountOf(Manifest(), "manifest:version"), 0u);
}

TEST(ManifestVersion, IsDigitsDotDigitsFromOnePointTwo)
{
    // Digits, a dot and digits, from 1.2 up: leading zeros are allowed, and a major too long for a
    // 64-bit integer is still accepted.
    for (const char* yes : {"1.2", "1.3", "1.10", "2.0", "01.2", "99999999999999999999.0"})
        EXPECT_TRUE(IsManifestVersion(yes)) << yes;
    // Versions below 1.2, three parts, blanks, empty parts, a missing dot, a comma or a sign are
    // refused.
    for (const char* no : {"1.1", "0.9", "1.2.1", " 1.3", "1.3 ", "", "1.", ".2", "1", "1,2", "+1.2"})
        EXPECT_FALSE(IsManifestVersion(no)) << no;
}

struct MimetypeCase
{
    const char* name;
    // nullopt leaves the mimetype file out of the tree.
    std::optional<std::string> before; // nothing: no mimetype file
    std::string after;
};

class MimetypeTest : public PackageFallbackTest, public ::testing::WithParamInterface<MimetypeCase>
{
};

TEST_P(MimetypeTest, IsWrittenUnlessItHoldsAnOpenDocumentType)
{
    Write("content.xml", Content("1.3"));
    // A sound manifest is present, so only the mimetype is under test.
    Write("META-INF/manifest.xml", "<manifest:manifest/>");
    if (GetParam().before)
        Write("mimetype", *GetParam().before);

    EXPECT_TRUE(Run());

    EXPECT_EQ(Read("mimetype"), GetParam().after);
}

const std::string kWritten(kPresentation);

INSTANTIATE_TEST_SUITE_P(
    Cases, MimetypeTest,
    ::testing::Values(
        MimetypeCase{"Missing", std::nullopt, kWritten}, MimetypeCase{"Empty", std::string(), kWritten},
        MimetypeCase{"Garbled", std::string("applic\x01tion/vnd.oasis.opendocument.presentation"), kWritten},
        MimetypeCase{"LongerGarbage", std::string(100, 'Z'), kWritten},
        MimetypeCase{"PrefixCutShort", std::string("application/vnd.oasis.opendocument"), kWritten},
        MimetypeCase{"TextKept", std::string("application/vnd.oasis.opendocument.text"),
                     "application/vnd.oasis.opendocument.text"},
        MimetypeCase{"PrefixAloneWritten", std::string("application/vnd.oasis.opendocument."), kWritten},
        MimetypeCase{"GarbledAfterThePrefix", std::string("application/vnd.oasis.opendocument.presentatiom"), kWritten},
        MimetypeCase{"FormulaKept", std::string("application/vnd.oasis.opendocument.formula"),
                     "application/vnd.oasis.opendocument.formula"},
        MimetypeCase{"LineEndKept", kWritten + "\n", kWritten + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageFallbackTest, MakesAnEmptyFileForEveryLostPictureAndListsIt)
{
    Write("mimetype", kPresentation);
    // lost.png is referred to twice and gets one file; the web address gets none, and the entities
    // in the last reference are expanded before the name is used.
    Write("content.xml",
          Content("1.3", Image("Pictures/kept.png") + Image("Pictures/lost.png") + Image("Pictures/lost.png") +
                             Image("http://example.org/web.png") + Image("Media/a&amp;b&#46;gif")));
    // "./" and a doubled slash are normalised, so the placeholder is Pictures/bg.jpg.
    Write("styles.xml", Styles("1.3", Image("./Pictures//bg.jpg")));
    Write("Pictures/kept.png", "kept");

    EXPECT_TRUE(Run());

    EXPECT_EQ(Read("Pictures/kept.png"), "kept");
    EXPECT_EQ(Read("Pictures/lost.png"), "");
    EXPECT_EQ(Read("Pictures/bg.jpg"), "");
    EXPECT_EQ(Read("Media/a&b.gif"), ""); // the value as expat reports it, entities expanded
    // Media/a&b.gif is listed with "&" escaped again, and every placeholder is listed under the
    // media type of its extension.
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"Media/a&amp;b.gif image/gif", "Pictures/bg.jpg image/jpeg",
                                        "Pictures/kept.png image/png", "Pictures/lost.png image/png",
                                        "content.xml text/xml", "styles.xml text/xml"}));
}

TEST_F(PackageFallbackTest, EmbeddedObjectsGetNoPlaceholder)
{
    // draw:object and draw:object-ole need no placeholder, nor does the image in the same frame
    // that previews an object; draw:objects is not one of the two, so Object 3 gets one.
    Write("content.xml", Content("1.3", "<draw:frame><draw:object xlink:href=\"./Object 1\"/>"
                                        "<draw:image xlink:href=\"./ObjectReplacements/Object 1\"/></draw:frame>"
                                        "<draw:frame><draw:object-ole xlink:href=\"./Object 2\"/></draw:frame>"
                                        "<draw:objects xlink:href=\"Object 3\"/>"));

    EXPECT_TRUE(Run());

    EXPECT_FALSE(Exists("Object 1"));
    EXPECT_FALSE(Exists("Object 2"));
    EXPECT_FALSE(Exists("ObjectReplacements")); // the object's preview
    EXPECT_EQ(Read("Object 3"), "");            // only the two object elements are exempt
}

TEST_F(PackageFallbackTest, ReferencesAreMadeInDocumentOrder)
{
    // References are handled in the order they appear: "z" is made as a file, so "z/w.png" cannot
    // be made under it; "y/v.png" makes the folder y, so the reference "y" is skipped.
    Write("content.xml", Content("1.3", Image("z") + Image("z/w.png") + Image("y/v.png") + Image("y")));

    EXPECT_TRUE(Run());

    EXPECT_TRUE(fs::is_regular_file(PathOf("z")));
    EXPECT_TRUE(fs::is_directory(PathOf("y")));
    EXPECT_EQ(Read("y/v.png"), "");
    // The folder y is not listed, and "z" has no extension, so it is application/octet-stream.
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"content.xml text/xml", "y/v.png image/png", "z application/octet-stream"}));
}

TEST_F(PackageFallbackTest, APlaceholderThatCannotBeMadeIsSkippedAndItsFoldersStay)
{
    const std::string longName(300, 'n');
    // A 300-byte name as a file, then as a folder, followed by an ordinary reference.
    Write("content.xml",
          Content("1.3", Image("Deep/" + longName + ".png") + Image(longName + "/a.png") + Image("Pictures/b.png")));

    EXPECT_TRUE(Run());

    // When the file cannot be made, the folder made for it stays, empty, and the references after
    // it are still handled.
    EXPECT_TRUE(fs::is_directory(PathOf("Deep")));
    EXPECT_TRUE(fs::is_empty(PathOf("Deep")));
    EXPECT_EQ(ListTree(m_dir.Path()),
              (std::vector<std::string>{"META-INF/manifest.xml", "Pictures/b.png", "content.xml", "mimetype"}));
}

struct ReferenceCase
{
    const char* value;
    std::optional<std::string> path;
};

TEST(PackagePathOfReference, KeepsOnlyRelativePathsOfPackageFiles)
{
    // Only relative paths to package files remain: "./" and repeated slashes are removed, percent
    // escapes stay as written, and "Pictures/.gif" names a file. Absolute paths, fragments,
    // schemes, drive letters, backslashes, a trailing slash, "." or ".." segments, the top-level
    // package parts and anything below META-INF give nullopt; the match is case-sensitive, so
    // meta-inf/x.xml is kept, and an object's own content.xml is not a top-level part.
    const std::vector<ReferenceCase> cases = {
        {"Pictures/a.png", "Pictures/a.png"},
        {"./Object 1", "Object 1"},
        {"Pictures//a.png", "Pictures/a.png"},
        {"a/./b/c.png", "a/b/c.png"},
        {"Pictures/%20a.png", "Pictures/%20a.png"},
        {"Pictures/.gif", "Pictures/.gif"},
        {"", std::nullopt},
        {"/Pictures/a.png", std::nullopt},
        {"#Slide 2", std::nullopt},
        {"http://example.org/a.png", std::nullopt},
        {"mailto:someone", std::nullopt},
        {"C:/a.png", std::nullopt},
        {"Pictures\\a.png", std::nullopt},
        {"Pictures/", std::nullopt},
        {"Pictures/.", std::nullopt},
        {"Pictures/..", std::nullopt},
        {"a/../b.png", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"mimetype", std::nullopt},
        {"./content.xml", std::nullopt},
        {"styles.xml", std::nullopt},
        {"meta.xml", std::nullopt},
        {"settings.xml", std::nullopt},
        {"META-INF/manifest.xml", std::nullopt},
        {"META-INF//extra.xml", std::nullopt},
        {"Object 1/content.xml", "Object 1/content.xml"},
        {"meta-inf/x.xml", "meta-inf/x.xml"},
    };
    for (const ReferenceCase& c : cases)
        EXPECT_EQ(PackagePathOfReference(c.value), c.path) << '"' << c.value << '"';
}

TEST_F(PackageFallbackTest, ListsEveryFileButMimetypeAndMetaInfSortedByBytes)
{
    Write("content.xml", Content("1.3"));
    Write("mimetype", kPresentation);
    Write("META-INF/documentsignatures.xml", "<s/>");
    for (const char* name :
         {"styles.xml", "meta.xml", "Thumbnails/thumbnail.png", "Pictures/b.png", "Pictures/B.png", "Pictures/a",
          "Pictures/a.png", "ObjectReplacements/Object 1", "Object 2", "Pictures/\xC3\xA9.png", "Pictures/z.png"})
        Write(name, "<x/>");
    fs::create_directories(PathOf("Configurations2/empty"));

    EXPECT_TRUE(Run());

    // Sorted by raw bytes: "Object 2" precedes "ObjectReplacements" since a blank (0x20) is lower
    // than "R", "B" precedes "a", "a" precedes "a.png", and the UTF-8 lead byte 0xC3 sorts after
    // "z".
    EXPECT_EQ(
        ListedEntries(Manifest()),
        (std::vector<std::string>{
            "Object 2 application/octet-stream", "ObjectReplacements/Object 1 application/octet-stream",
            "Pictures/B.png image/png", "Pictures/a application/octet-stream", "Pictures/a.png image/png",
            "Pictures/b.png image/png", "Pictures/z.png image/png", "Pictures/\xC3\xA9.png image/png",
            "Thumbnails/thumbnail.png image/png", "content.xml text/xml", "meta.xml text/xml", "styles.xml text/xml"}));
}

TEST_F(PackageFallbackTest, EscapesPathsAndLeavesOutThoseXmlCannotHold)
{
    Write("content.xml", Content("1.3"));
    // Names with the five XML special characters, line ends and tabs, and control characters that
    // XML 1.0 cannot hold in any form.
    for (const char* name : {"a&b.png", "q\"<>.png", "a'.png", "a<.png", "tab\tx.png", "lf\nx.png", "cr\rx.png",
                             "bell\x07.png", "esc\x1b/x.png", "del\x7f.png"})
        Write(name, "");

    EXPECT_TRUE(Run());

    // Sorted before escaping: "'" (0x27) comes before "<" (0x3C), although "&lt;" would not.
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"a&amp;b.png image/png", "a'.png image/png", "a&lt;.png image/png",
                                        "content.xml text/xml", "cr&#13;x.png image/png", "del\x7f.png image/png",
                                        "lf&#10;x.png image/png", "q&quot;&lt;&gt;.png image/png",
                                        "tab&#9;x.png image/png"}));
}

// A name that is not valid UTF-8 is read as Latin-1 in the listing: the byte 0xE9 is written as
// the UTF-8 pair 0xC3 0xA9.
TEST_F(PackageFallbackTest, ListsALatin1NameAsUtf8)
{
    Write("content.xml", Content("1.3"));
    Write("caf\xE9.png", "");

    EXPECT_TRUE(Run());

    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"caf\xC3\xA9.png image/png", "content.xml text/xml"}));
}

TEST(MediaTypeOf, ComesFromTheLastExtensionIgnoringCase)
{
    // Only the extension after the last dot of the last segment counts, compared without case,
    // against a short table; an unknown or empty extension, and a dot in a folder's name, give
    // application/octet-stream, while "Pictures/.gif" counts as a gif.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"content.xml", "text/xml"},
        {"Pictures/A.XML", "text/xml"},
        {"Pictures/a.png", "image/png"},
        {"Pictures/a.PnG", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.bmp", "image/bmp"},
        {"a.svg", "image/svg+xml"},
        {"manifest.rdf", "application/rdf+xml"},
        {"Pictures/.gif", "image/gif"},
        {"x.tar.gz", "application/octet-stream"},
        {"Object 1", "application/octet-stream"},
        {"a.png/b", "application/octet-stream"},
        {"a.", "application/octet-stream"},
        {"a.emf", "application/octet-stream"},
        {"a.pngx", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(MediaTypeOf(path), type) << path;
}

TEST_F(PackageFallbackTest, NeverFollowsALinkInTheWorkFolder)
{
    // Each file behind a link holds bytes that would be rewritten or removed if the link were
    // followed.
    TempDir outside;
    WriteFileBytes(outside / "mimetype", "garbage");
    WriteFileBytes(outside / "styles.xml", "<broken");
    fs::create_directory(outside / "Pictures");
    fs::create_directory(outside / "META-INF");
    WriteFileBytes(outside / "META-INF" / "manifest.xml", "<broken");
    Write("content.xml", Content("1.3", Image("Pictures/lost.png") + Image("Linked/lost.png")));
    fs::create_symlink(outside / "mimetype", PathOf("mimetype"));
    fs::create_symlink(outside / "styles.xml", PathOf("styles.xml"));
    fs::create_symlink(outside / "Pictures", PathOf("Pictures"));
    fs::create_symlink(outside / "META-INF", PathOf("META-INF"));
    fs::create_symlink(outside / "nowhere", PathOf("Linked"));

    // Every place for mimetype and the manifest is taken by a link, so Run reports failure instead
    // of writing through them.
    EXPECT_FALSE(Run()); // mimetype and the manifest cannot be written

    EXPECT_EQ(ReadFileBytes(outside / "mimetype"), "garbage");
    EXPECT_EQ(ReadFileBytes(outside / "styles.xml"), "<broken");
    // The reference to Pictures/lost.png makes no placeholder through the linked folder, and the
    // dangling link Linked is not followed either.
    EXPECT_TRUE(fs::is_empty(outside / "Pictures"));
    EXPECT_EQ(ReadFileBytes(outside / "META-INF" / "manifest.xml"), "<broken");
    EXPECT_FALSE(fs::exists(outside / "nowhere"));
    // The links themselves stay in place, none removed.
    for (const char* link : {"mimetype", "styles.xml", "Pictures", "META-INF", "Linked"})
        EXPECT_TRUE(fs::is_symlink(PathOf(link))) << link;
}

TEST_F(PackageFallbackTest, LinksAreNeitherListedNorEntered)
{
    TempDir outside;
    WriteFileBytes(outside / "a.png", "a");
    // The reference names the link, so a placeholder written through it would overwrite the
    // outside file.
    Write("content.xml", Content("1.3", Image("Pictures/link.png")));
    Write("Pictures/real.png", "r");
    fs::create_symlink(outside / "a.png", PathOf("Pictures/link.png"));
    fs::create_symlink(outside.Path(), PathOf("Folder"));

    EXPECT_TRUE(Run());

    EXPECT_EQ(ReadFileBytes(outside / "a.png"), "a");
    // Neither the linked file nor anything in the linked folder is listed.
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"Pictures/real.png image/png", "content.xml text/xml"}));
}

// A hostile first entry such as mimetype/x made a folder where a package file
// belongs, and no such package opened.
struct FolderInPlaceCase
{
    const char* name;
    const char* hostile;             // a file whose folders stand in a package file's place
    std::vector<std::string> tree;   // the files afterwards
    std::vector<std::string> listed; // the rebuilt manifest's entries
    bool versioned;                  // whether the manifest carries content.xml's 1.3
};

class FolderInPlaceTest : public PackageFallbackTest, public ::testing::WithParamInterface<FolderInPlaceCase>
{
};

TEST_P(FolderInPlaceTest, IsRemovedAndTheFilesOwnRuleApplied)
{
    const FolderInPlaceCase& c = GetParam();
    TempDir outside;
    WriteFileBytes(outside / "target", "outside");
    Write("mimetype", kPresentation);
    Write("content.xml", Content("1.3", Image("Pictures/a.png")));
    Write("styles.xml", Styles("1.3"));
    Write("Pictures/a.png", "a");
    const std::string hostile = c.hostile;
    // Removes the sound top-level entry whose name the first segment takes, so the folder can be
    // made; for "META-INF" there is no slash, and a file of that name takes the folder's place.
    fs::remove(PathOf(hostile.substr(0, hostile.find('/')))); // the sound file gives way to the folder
    Write(hostile, "hostile");
    const fs::path hostileFolder = PathOf(hostile).parent_path();
    // A link in the folder in the way checks that removing it does not follow the link out of the
    // tree.
    if (hostileFolder != m_dir.Path())
        fs::create_symlink(outside / "target", hostileFolder / "link");

    EXPECT_TRUE(Run());

    // Each folder in the way is removed and then its own file's rule applies: content becomes the
    // template, styles.xml is absent afterwards and not listed, meta.xml is absent afterwards, and
    // mimetype and the manifest are written anew.
    EXPECT_EQ(ListTree(m_dir.Path()), c.tree);
    EXPECT_EQ(ListedEntries(Manifest()), c.listed);
    EXPECT_EQ(CountOf(Manifest(), "manifest:version=\"1.3\""), c.versioned ? 2u : 0u);
    EXPECT_EQ(Read("mimetype"), kPresentation);
    EXPECT_EQ(ReadFileBytes(outside / "target"), "outside");
}

// A presentation whose every file is intact: content, styles and one picture, with the manifest
// rebuilt.
const std::vector<std::string> kSoundTree = {"META-INF/manifest.xml", "Pictures/a.png", "content.xml", "mimetype",
                                             "styles.xml"};
const std::vector<std::string> kSoundListing = {"Pictures/a.png image/png", "content.xml text/xml",
                                                "styles.xml text/xml"};

INSTANTIATE_TEST_SUITE_P(Cases, FolderInPlaceTest,
                         ::testing::Values(
                             // The template stands in; it says 1.1, so the manifest has no version.
                             FolderInPlaceCase{"Content", "content.xml/x/y", kSoundTree, kSoundListing, false},
                             FolderInPlaceCase{"Mimetype", "mimetype/x", kSoundTree, kSoundListing, true},
                             FolderInPlaceCase{"Manifest", "META-INF/manifest.xml/x", kSoundTree, kSoundListing, true},
                             FolderInPlaceCase{"Styles",
                                               "styles.xml/x",
                                               {"META-INF/manifest.xml", "Pictures/a.png", "content.xml", "mimetype"},
                                               {"Pictures/a.png image/png", "content.xml text/xml"},
                                               true},
                             FolderInPlaceCase{"Meta", "meta.xml/x", kSoundTree, kSoundListing, true},
                             FolderInPlaceCase{"FileNamedMetaInf", "META-INF", kSoundTree, kSoundListing, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageFallbackTest, FolderInContentsPlaceBecomesTheTemplate)
{
    // With nothing else in the tree, the folder is removed and the template takes content.xml's
    // place.
    Write("content.xml/x", "hostile");

    EXPECT_TRUE(Run());

    EXPECT_EQ(Read("content.xml"), ContentTemplate(DocumentKind::Presentation));
}

// A damaged byte in a name, or a stray file in META-INF, made office
// applications refuse the whole package.
TEST_F(PackageFallbackTest, RefusedNamesAreRemovedBeforeEveryOtherRule)
{
    Write("mimetype", kPresentation);
    Write("content.xml", Content("1.3"));
    Write("META-INF/manifest.xml", "<manifest:manifest/>");
    // Names that stay: the two signature files below META-INF, tabs and line ends, U+FFFD, bytes
    // that are not UTF-8, and DEL.
    const std::vector<std::string> kept = {
        "META-INF/documentsignatures.xml",
        "META-INF/macrosignatures.xml",
        "Pictures/tab\tlf\ncr\r.png",
        "Pictures/\xEF\xBF\xBD.png",     // U+FFFD is a character like any other
        "Pictures/\xEF\xBF\xBE\xE9.png", // not UTF-8, so read as Latin-1: no U+FFFE in it
        "Pictures/del\x7F.png",
    };
    // Names that are removed: other control characters, in a file or in a folder, any other file
    // or folder below META-INF, and the noncharacters U+FFFE and U+FFFF.
    const std::vector<std::string> refused = {
        std::string("META-INF/mani\x05"
                    "est.xml"),
        "META-INF/extra.xml",
        "META-INF/Sub/manifest.xml",
        std::string("Configurations2/images/Bitmaps/PK\x03\x04\x14", 35),
        "Pictures/bad\x1F"
        "folder/a.png",
        "Pictures/\xEF\xBF\xBE.png", // U+FFFE
        "Pictures/\xEF\xBF\xBF.png", // U+FFFF
    };
    for (const std::string& name : kept)
        Write(name, "kept");
    for (const std::string& name : refused)
        Write(name, "refused");
    const auto before = Snapshot();
    // mimetype, content.xml and the manifest, plus one file per name, so the tree holds every name
    // before Run.
    ASSERT_EQ(before.size(), 3 + kept.size() + refused.size());

    EXPECT_TRUE(Run());

    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : before) {
        // Every file written "refused" must be gone, and nothing else may change.
        if (bytes != "refused")
            expected[path] = bytes;
    }
    EXPECT_EQ(expected.size(), 3 + kept.size());
    EXPECT_EQ(Snapshot(), expected); // everything else as it was, the salvaged manifest too
}

TEST_F(PackageFallbackTest, RefusedNamesAreNeitherKeptNorListedInARebuiltManifest)
{
    Write("content.xml", Content("1.3"));
    Write("META-INF/mani\x05"
          "est.xml",
          "<manifest:manifest/>");
    // A file with control characters in its name, below a folder of its own.
    Write("Bitmaps/PK\x03\x04\x14", "x");

    EXPECT_TRUE(Run());

    // The manifest's name is refused, so the file is removed and a new manifest is built; the
    // other refused file is removed and not listed.
    EXPECT_EQ(ListTree(m_dir.Path()), (std::vector<std::string>{"META-INF/manifest.xml", "content.xml", "mimetype"}));
    EXPECT_EQ(ListedEntries(Manifest()), (std::vector<std::string>{"content.xml text/xml"}));
}

// A table written by an office suite of 2009 carries its preview in the same
// frame; an empty preview made the whole presentation unopenable.
TEST_F(PackageFallbackTest, PreviewOfAnObjectOrTableGetsNoPlaceholderButAFallbackPictureDoes)
{
    // An image that follows a table or an object in the same frame is taken for its preview; one
    // before them, one in a frame inside the table and one outside any frame count as pictures,
    // and so does a second image after an SVG, which needs a table or object before it to be a
    // preview.
    Write("content.xml",
          Content("1.2",
                  "<draw:frame><table:table/><draw:image xlink:href=\"Pictures/TablePreview1.svm\"/></draw:frame>"
                  "<draw:frame><draw:object-ole xlink:href=\"./Object 2\"/>"
                  "<draw:image xlink:href=\"./ObjectReplacements/Object 2\"/>"
                  "<draw:image xlink:href=\"./ObjectReplacements/Object 2.png\"/></draw:frame>"
                  // An SVG and its PNG fallback: both are pictures of their own.
                  "<draw:frame><draw:image xlink:href=\"Pictures/s.svg\"/>"
                  "<draw:image xlink:href=\"Pictures/s.png\"/></draw:frame>"
                  // The picture before the table is no preview; a frame inside is its own.
                  "<draw:frame><draw:image xlink:href=\"Pictures/before.png\"/><table:table>"
                  "<draw:frame><draw:image xlink:href=\"Pictures/inner.png\"/></draw:frame>"
                  "</table:table><draw:image xlink:href=\"Pictures/after.png\"/></draw:frame>"
                  // The next frame starts afresh.
                  "<draw:frame><draw:image xlink:href=\"Pictures/next.png\"/></draw:frame>"
                  "<draw:image xlink:href=\"Pictures/frameless.png\"/>"));

    EXPECT_TRUE(Run());

    // Pictures/after.png, the TablePreview and both ObjectReplacements images are left without
    // placeholders; only the pictures listed here are made.
    EXPECT_EQ(ListTree(m_dir.Path()),
              (std::vector<std::string>{"META-INF/manifest.xml", "Pictures/before.png", "Pictures/frameless.png",
                                        "Pictures/inner.png", "Pictures/next.png", "Pictures/s.png", "Pictures/s.svg",
                                        "content.xml", "mimetype"}));
}

TEST_F(PackageFallbackTest, PreviewRuleHoldsInStylesToo)
{
    Write("content.xml", Content("1.2"));
    // An object and its preview in styles.xml, followed by an ordinary picture.
    Write("styles.xml", Styles("1.2", "<draw:frame><draw:object xlink:href=\"Object 1\"/>"
                                      "<draw:image xlink:href=\"ObjectReplacements/Object 1\"/></draw:frame>" +
                                          Image("Pictures/bg.png")));

    EXPECT_TRUE(Run());

    EXPECT_FALSE(Exists("ObjectReplacements"));
    EXPECT_EQ(Read("Pictures/bg.png"), "");
}

// Files are named with the entry names' own bytes; references are UTF-8.
TEST_F(PackageFallbackTest, NamesAreComparedAndListedAsTheirBytes)
{
    // The reference's own name spelled as UTF-8 bytes.
    const std::string utf8 = "Pictures/Gr\xC3\xB6\xC3\x9F"
                             "e.png";
    // The first reference holds the same characters as the literal, the second reaches them
    // through character references, and the third is é as UTF-8.
    Write("content.xml", Content("1.3", Image("Pictures/Größe.png") + Image("Pictures/Gr&#246;&#223;e2.png") +
                                            Image("Pictures/\xC3\xA9.png")));
    Write(utf8, "picture");
    Write("Pictures/\xE9.png", "latin-1");       // reads as the reference, but its bytes differ
    Write("Pictures/\xC3\xA9\xE9.png", "mixed"); // not UTF-8 as a whole: every byte is Latin-1

    EXPECT_TRUE(Run());

    // The UTF-8 file satisfies the first reference, so it keeps its bytes.
    EXPECT_EQ(Read(utf8), "picture");
    EXPECT_EQ(Read("Pictures/Gr\xC3\xB6\xC3\x9F"
                   "e2.png"),
              "");
    // The Latin-1 file does not match the UTF-8 reference, so a new empty file is made under the
    // UTF-8 bytes.
    EXPECT_EQ(Read("Pictures/\xC3\xA9.png"), "");
    EXPECT_EQ(Read("Pictures/\xE9.png"), "latin-1");
    // content.xml, mimetype, the manifest, the three files written and the two placeholders.
    EXPECT_EQ(ListTree(m_dir.Path()).size(), 8u); // no file under another spelling
    // The mixed name is read byte by byte as Latin-1, so 0xC3 0xA9 0xE9 becomes 0xC3 0x83 0xC2
    // 0xA9 0xC3 0xA9; the Latin-1 name and the UTF-8 placeholder list as the same text, and it
    // appears once.
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"Pictures/Gr\xC3\xB6\xC3\x9F"
                                        "e.png image/png",
                                        "Pictures/Gr\xC3\xB6\xC3\x9F"
                                        "e2.png image/png",
                                        "Pictures/\xC3\x83\xC2\xA9\xC3\xA9.png image/png",
                                        "Pictures/\xC3\xA9.png image/png", // once, for two files
                                        "content.xml text/xml"}));
}

// Peak resident memory from now on, through the kernel's high-water mark.
class PeakMemory
{
public:
    PeakMemory()
    {
        // Writing "5" to clear_refs resets the kernel's peak resident size, VmHWM, to the present
        // size.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        // Only when the write succeeded does VmHWM start from now; otherwise it may hold an older,
        // higher peak.
        m_available = clear.good();
        m_baseline = StatusKiB("VmRSS:");
    }
    // A baseline of 0 or -1 means VmRSS could not be read.
    bool Available() const { return m_available && m_baseline > 0; }
    // How far the peak rose since construction, in KiB.
    long GrowthKiB() const { return StatusKiB("VmHWM:") - m_baseline; }

private:
    static long StatusKiB(const std::string& key)
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            // std::stol skips the blanks after the key and stops at " kB"; a key that never
            // appears gives -1.
            if (line.starts_with(key))
                return std::stol(line.substr(key.size()));
        }
        return -1;
    }

    bool m_available = false;
    long m_baseline = 0;
};

// Makes depth nested folders "d" below root, holding one descriptor at a time,
// and a file of each name given in the deepest one. Returns its relative path.
std::string MakeDeepTree(const fs::path& root, int depth, const std::vector<std::string>& files)
{
    // openat works from the open folder, so the path never grows with the depth and only one
    // folder descriptor is held at once.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    std::string relative;
    for (int i = 0; i < depth && fd >= 0; ++i) {
        (void)::mkdirat(fd, "d", 0700);
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
        relative += "d/";
    }
    // A negative descriptor means some level could not be opened, and the tree is shallower than
    // asked.
    EXPECT_GE(fd, 0);
    for (const std::string& name : files) {
        const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(file, 0);
        ::close(file);
    }
    ::close(fd);
    return relative;
}

// The names of the files below folder, walked with one folder open at a time.
std::vector<std::string> FileNamesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    (void)platform::WalkFolderTree(folder, [&](const platform::TreeEntry& entry) {
        if (entry.kind == platform::PathKind::File)
            names.emplace_back(entry.name);
        return platform::TreeVisit::Continue;
    });
    return names;
}

// A recursion that kept a folder open per level ran out of descriptors.
TEST_F(PackageFallbackTest, DeepTreeNeedsNoDescriptorPerLevel)
{
    Write("content.xml", Content("1.3"));
    fs::create_directory(PathOf("Deep"));
    // 2000 levels with a picture and a refused name at the bottom.
    const std::string bottom = MakeDeepTree(PathOf("Deep"), 2000, {"a.png", "bad\x01.png"});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // The limit is lowered to at most 1024 descriptors, fewer than the 2000 levels, so a walk
    // holding one folder per level would fail.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const bool done = Run();

    // The limit is restored before any assertion, since a failing ASSERT would leave the rest of
    // the test unrun.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"Deep/" + bottom + "a.png image/png", "content.xml text/xml"}));
    // The refused name was removed even at the bottom, and a.png is the only file left there.
    EXPECT_EQ(FileNamesBelow(PathOf("Deep")), std::vector<std::string>{"a.png"});
    // Removes the deep tree here, since the test folder's own cleanup does not reach that deep.
    EXPECT_EQ(platform::RemoveTree(PathOf("Deep")), 0); // deeper than the test folder's own cleanup goes
}

// A recursion that kept a folder's read buffer per level grew with the depth.
TEST_F(PackageFallbackTest, DeepTreeNeedsNoBufferPerLevel)
{
#ifdef DECKMEND_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory would count as the fallback's";
#endif
    Write("content.xml", Content("1.3"));
    fs::create_directory(PathOf("Deep"));
    // 1000 levels, so a buffer of a few KiB per level would pass the 8 MiB limit below.
    const std::string bottom = MakeDeepTree(PathOf("Deep"), 1000, {"a.png"});
    const PeakMemory peak;
    if (!peak.Available())
        GTEST_SKIP() << "the kernel's peak memory cannot be reset here";

    EXPECT_TRUE(Run());

    // The peak may rise by less than 8 MiB while the fallback walks the deep tree.
    EXPECT_LT(peak.GrowthKiB(), 8 * 1024);
    EXPECT_EQ(ListedEntries(Manifest()),
              (std::vector<std::string>{"Deep/" + bottom + "a.png image/png", "content.xml text/xml"}));
    EXPECT_EQ(platform::RemoveTree(PathOf("Deep")), 0);
}

TEST_F(PackageFallbackTest, HundredThousandFilesStayWellUnderSixtyFourMebibytes)
{
#ifdef DECKMEND_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory would count as the fallback's";
#endif
    Write("content.xml", Content("1.3"));
    constexpr int kFolders = 100;
    constexpr int kPerFolder = 1000;
    // 100 folders of 1000 empty PNG files each, made through one folder descriptor per folder.
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = PathOf("Pictures" + std::to_string(f));
        fs::create_directory(folder);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < kPerFolder; ++i) {
            const int file = ::openat(fd, ("picture" + std::to_string(i) + ".png").c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(file, 0);
            ::close(file);
        }
        ::close(fd);
    }
    // Measured from here on, so the files' creation does not count.
    const PeakMemory peak;
    if (!peak.Available())
        GTEST_SKIP() << "the kernel's peak memory cannot be reset here";

    EXPECT_TRUE(Run());

    // All 100000 files must fit under 32 MiB of growth, half the limit in the test's name.
    EXPECT_LT(peak.GrowthKiB(), 32 * 1024);
    // The root entry, one entry per picture, and content.xml.
    EXPECT_EQ(CountOf(Manifest(), "<manifest:file-entry "), 1u + kFolders * kPerFolder + 1u);
}

TEST(EnsurePackageFiles, RefusesAWorkFolderThatIsNotAFolder)
{
    TempDir dir;
    WriteFileBytes(dir / "file", "x");
    // A path that does not exist and a regular file are both refused.
    EXPECT_FALSE(EnsurePackageFiles(dir / "missing", DocumentType{}));
    EXPECT_FALSE(EnsurePackageFiles(dir / "file", DocumentType{}));
    // Neither call creates anything beside the existing file.
    EXPECT_EQ(ListTree(dir.Path()), std::vector<std::string>{"file"});
}

} // namespace
