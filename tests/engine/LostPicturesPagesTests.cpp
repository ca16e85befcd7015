// The pictures of a lost presentation on pages of their own, over small salvaged trees.
#include "engine/ContentTemplate.h"
#include "engine/LostPicturesPages.h"
#include "engine/PackageFallback.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresentation = "application/vnd.oasis.opendocument.presentation";

// Splits v into four bytes, most significant first, as PNG stores its numbers; 400 becomes the
// bytes 0x00 0x00 0x01 0x90.
std::string Be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// The header of a PNG picture is all the placement reads.
std::string Png(std::uint32_t w, std::uint32_t h, char fill = 'p')
{
    // The 8-byte signature, a chunk length of 13, the "IHDR" tag, then width and height
    // big-endian; the 40 fill bytes pad the file out, and a different fill lets two pictures of
    // one size differ in their bytes.
    return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string(40, fill);
}

std::string Gif(unsigned w, unsigned h)
{
    // After the "GIF89a" tag come width and height as 16-bit little-endian values, low byte first,
    // so only the low 16 bits of each survive; the 20 trailing bytes only pad the file.
    return "GIF89a" +
           std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), static_cast<char>(h & 0xFF),
                       static_cast<char>(h >> 8)} +
           std::string(20, 'g');
}

std::string Styles(std::string_view masterStyles, std::string_view layouts)
{
    // Page layouts go into office:automatic-styles and master pages into office:master-styles;
    // every prefix the helpers use is declared on the root, so the result parses as namespaced
    // XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\"><office:automatic-styles>" +
           std::string(layouts) + "</office:automatic-styles><office:master-styles>" + std::string(masterStyles) +
           "</office:master-styles></office:document-styles>";
}

std::string Layout(std::string_view name, std::string_view width, std::string_view height)
{
    // Width and height are copied as given, unit included, so a case can hand over millimetres,
    // inches or a unit the placement does not know.
    return "<style:page-layout style:name=\"" + std::string(name) +
           "\"><style:page-layout-properties fo:page-width=\"" + std::string(width) + "\" fo:page-height=\"" +
           std::string(height) + "\"/></style:page-layout>";
}

std::string Master(std::string_view name, std::string_view layout, std::string_view body = "")
{
    // A master page points at its layout by name, and body lets it show a picture through a frame
    // of its own.
    return "<style:master-page style:name=\"" + std::string(name) + "\" style:page-layout-name=\"" +
           std::string(layout) + "\">" + std::string(body) + "</style:master-page>";
}

// One placed page as expat reads it back.
struct PlacedPage
{
    // The draw:master-page-name of the placed page.
    std::string master;
    // The xlink:href of the page's draw:image, with entities expanded by expat.
    std::string href;
    // The frame's svg attributes, kept as text so they are compared exactly, decimals and unit
    // included.
    std::string x, y, width, height;
    // Compares every field, so EXPECT_EQ can compare whole vectors of pages.
    bool operator==(const PlacedPage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlacedPage& p)
{
    // Lets gtest print a page that differs in a readable form.
    return out << p.href << " on " << p.master << " at " << p.x << "," << p.y << " size " << p.width << "x" << p.height;
}

struct ContentRead
{
    // The number of open elements, with the root at 1; pages are looked for at depth 4, their
    // frames at 5 and the frames' images at 6.
    int depth = 0;
    // Counts every draw:page at depth 4, the template's own page included.
    int pages = 0;
    std::vector<PlacedPage> placed; // the pages after the first
};

std::string AttributeOf(const XML_Char** attributes, const char* name)
{
    // Expat hands attributes over as name and value pairs ending in a null pointer, so the walk
    // steps two at a time; an absent name gives an empty string.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return {};
}

void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    ContentRead& read = *static_cast<ContentRead*>(data);
    ++read.depth;
    // The && short-circuits, so pages is only raised for a draw:page at depth 4, and only the
    // second and later pages are recorded: the first is the template's own.
    if (read.depth == 4 && std::strcmp(element, "draw:page") == 0 && ++read.pages > 1)
        read.placed.push_back(PlacedPage{AttributeOf(attributes, "draw:master-page-name"), {}, {}, {}, {}, {}});
    // The pages > 1 guard keeps back() off an empty vector; a frame under the template's page is
    // not recorded.
    if (read.pages > 1 && read.depth == 5 && std::strcmp(element, "draw:frame") == 0) {
        PlacedPage& page = read.placed.back();
        page.x = AttributeOf(attributes, "svg:x");
        page.y = AttributeOf(attributes, "svg:y");
        page.width = AttributeOf(attributes, "svg:width");
        page.height = AttributeOf(attributes, "svg:height");
    }
    if (read.pages > 1 && read.depth == 6 && std::strcmp(element, "draw:image") == 0)
        read.placed.back().href = AttributeOf(attributes, "xlink:href");
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    // Keeps depth equal to the nesting of the element being read.
    --static_cast<ContentRead*>(data)->depth;
}

class LostPicturesTest : public ::testing::Test
{
protected:
    // Every helper works relative to the current TempDir, so after Restart they all see the fresh
    // tree.
    fs::path PathOf(const std::string& relative) const { return m_dir->Path() / relative; }
    void Write(const std::string& relative, std::string_view bytes) const
    {
        // Creates the parent folders first, so a nested entry such as Pictures/a.png can be
        // written into an empty tree.
        fs::create_directories(PathOf(relative).parent_path());
        WriteFileBytes(PathOf(relative), bytes);
    }
    std::string Read(const std::string& relative) const { return ReadFileBytes(PathOf(relative)); }
    // symlink_status does not follow links, so a link counts as existing even when its target does
    // not.
    bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(PathOf(relative))); }

    // A tree as the content fallback leaves it when the body was lost; files
    // are written to disk in the reverse of the table's order.
    void LostBody() const
    {
        // The mimetype marks the tree as a presentation, and the content is exactly the template,
        // which is what the placement takes for a lost body.
        Write("mimetype", kPresentation);
        Write("content.xml", ContentTemplate(DocumentKind::Presentation));
    }
    void Salvaged(const std::string& relative, std::string_view bytes)
    {
        // Each call puts its entry at the front of the table, so the last entry salvaged is row 0;
        // salvaging wide.png and then tall.gif gives the table tall.gif, wide.png.
        Write(relative, bytes);
        m_table.insert(m_table.begin(), relative);
    }
    std::size_t Place() const
    {
        // Hands over the row count and a lookup per row; at() throws on a row beyond the table
        // instead of reading past it.
        return PlaceLostPictures(m_dir->Path(), DocumentKind::Presentation, m_table.size(),
                                 [this](std::size_t row) { return m_table.at(row); });
    }
    // A fresh tree, for the next case of a table.
    void Restart()
    {
        // Replacing the pointer destroys the previous TempDir before the next case writes
        // anything.
        m_dir = std::make_unique<TempDir>();
        m_table.clear();
    }

    // The content as expat reads it; the pages it placed. The rest must be the
    // template's bytes exactly, the placed pages cut out.
    std::vector<PlacedPage> PlacedPages() const
    {
        const std::string content = Read("content.xml");
        // A null encoding lets expat take the encoding from the content's own declaration.
        XML_Parser parser = XML_ParserCreate(nullptr);
        ContentRead read;
        XML_SetUserData(parser, &read);
        XML_SetElementHandler(parser, OnStart, OnEnd);
        // The whole content goes in as one final chunk, so a cut-off document fails here.
        const bool parsed =
            XML_Parse(parser, content.data(), static_cast<int>(content.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        EXPECT_TRUE(parsed) << "content.xml does not parse";
        // Everything up to the end of the template's first page, and everything after it, must be
        // the template's own bytes; only the placed pages may come in between.
        const std::string_view shape = ContentTemplate(DocumentKind::Presentation);
        const std::size_t pageEnd = shape.find("</draw:page>") + std::strlen("</draw:page>");
        EXPECT_EQ(content.substr(0, pageEnd), shape.substr(0, pageEnd));
        EXPECT_TRUE(content.ends_with(shape.substr(pageEnd))) << "the template's end is not kept";
        // One more page than was recorded: the template's page, which OnStart skips.
        EXPECT_EQ(read.pages, static_cast<int>(read.placed.size()) + 1);
        return read.placed;
    }

    // Held by pointer so that Restart can swap in a fresh folder within one test.
    std::unique_ptr<TempDir> m_dir = std::make_unique<TempDir>();
    std::vector<std::string> m_table; // entry names in the container's order
};

// Builds an expected page; master defaults to "Default", the name the template's pages are
// expected to carry unless the styles say otherwise.
PlacedPage Page(std::string href, std::string x, std::string y, std::string w, std::string h,
                std::string master = "Default")
{
    return PlacedPage{std::move(master), std::move(href), std::move(x), std::move(y), std::move(w), std::move(h)};
}

TEST_F(LostPicturesTest, TwoPicturesWithoutContentGetAPageEachInTheContainersOrder)
{
    LostBody();
    // Written to disk in the reverse order, so the folder's own order is not the table's.
    Salvaged("Pictures/wide.png", Png(400, 100));
    Salvaged("Pictures/tall.gif", Gif(30, 90));

    // Place returns the number of pictures it gave a page.
    EXPECT_EQ(Place(), 2u);

    // The template's page is 28 cm by 15.75 cm.
    EXPECT_EQ(PlacedPages(), (std::vector<PlacedPage>{
                                 Page("Pictures/tall.gif", "11.375cm", "0.000cm", "5.250cm", "15.750cm"),
                                 Page("Pictures/wide.png", "0.000cm", "4.375cm", "28.000cm", "7.000cm"),
                             }));
    // The package fallback then lists them, and leaves the content as it is.
    const std::string content = Read("content.xml");
    // A default DocumentType is enough here: the mimetype written by LostBody already names a
    // presentation.
    ASSERT_TRUE(EnsurePackageFiles(m_dir->Path(), DocumentType{}));
    // The fallback accepts the content the placement wrote, byte for byte.
    EXPECT_EQ(Read("content.xml"), content);
    const std::string manifest = Read("META-INF/manifest.xml");
    EXPECT_NE(manifest.find("full-path=\"Pictures/tall.gif\" manifest:media-type=\"image/gif\""), std::string::npos);
    EXPECT_NE(manifest.find("full-path=\"Pictures/wide.png\" manifest:media-type=\"image/png\""), std::string::npos);
}

TEST_F(LostPicturesTest, APictureStylesShowsIsNotPlacedAndTheSlidesTakeTheStylesPageSize)
{
    LostBody();
    // logo.png is referred to by the Default master's frame, even written with a leading "./", so
    // it is taken as shown already and only photo.png gets a page.
    Salvaged("Pictures/logo.png", Png(100, 100));
    Salvaged("Pictures/photo.png", Png(200, 100));
    Salvaged("styles.xml",
             Styles(Master("Notes", "PM2") +
                        Master("Default", "PM1",
                               "<draw:frame><draw:image xlink:href=\"./Pictures/logo.png\"/></draw:frame>"),
                    Layout("PM1", "254mm", "190.5mm") + Layout("PM2", "21cm", "29.7cm")));

    // Notes is listed first, yet the size comes from the Default master's layout PM1: 254 mm by
    // 190.5 mm is 25.4 cm by 19.05 cm, and photo.png at 200x100 takes min(25.4/200, 19.05/100) =
    // 0.127, so 25.4 by 12.7 at y = (19.05 - 12.7) / 2 = 3.175.
    EXPECT_EQ(Place(), 1u);

    EXPECT_EQ(PlacedPages(),
              (std::vector<PlacedPage>{Page("Pictures/photo.png", "0.000cm", "3.175cm", "25.400cm", "12.700cm")}));
}

TEST_F(LostPicturesTest, PageSizeComesFromTheFirstMasterWithoutDefaultAndFromTheTemplateWithoutUsableStyles)
{
    struct Case
    {
        const char* what;
        std::string styles;
        PlacedPage expected;
    };
    // With no master named Default, the first master decides: Title uses layout A, 10 in by 5 in,
    // or 25.4 cm by 12.7 cm, so the square p.png becomes 12.7 cm at x = 6.35 and keeps Title as
    // its master; A is written after B, so the layout is found by name and not by position. The
    // other cases fall back to the template's 28 by 15.75, giving 15.75 at x = (28 - 15.75) / 2 =
    // 6.125.
    const std::vector<Case> cases = {
        {"first master, in inches",
         Styles(Master("Title", "A") + Master("Body", "B"), Layout("B", "1in", "1in") + Layout("A", "10in", "5in")),
         Page("Pictures/p.png", "6.350cm", "0.000cm", "12.700cm", "12.700cm", "Title")},
        {"malformed styles", Styles(Master("Default", "A"), Layout("A", "10cm", "10cm")) + "<",
         Page("Pictures/p.png", "6.125cm", "0.000cm", "15.750cm", "15.750cm")},
        {"layout in an unknown unit", Styles(Master("Default", "A"), Layout("A", "10em", "10em")),
         Page("Pictures/p.png", "6.125cm", "0.000cm", "15.750cm", "15.750cm")},
        {"master page without its layout", Styles(Master("Default", "Z"), Layout("A", "10cm", "10cm")),
         Page("Pictures/p.png", "6.125cm", "0.000cm", "15.750cm", "15.750cm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty tree, so no picture or styles.xml is left over from the
        // case before.
        Restart();
        LostBody();
        Salvaged("Pictures/p.png", Png(50, 50));
        Salvaged("styles.xml", c.styles);
        EXPECT_EQ(Place(), 1u);
        EXPECT_EQ(PlacedPages(), std::vector<PlacedPage>{c.expected});
    }
}

TEST_F(LostPicturesTest, TheThumbnailIsCopiedBelowPicturesUnderAFreeNameAndPlacedFirst)
{
    LostBody();
    // 256x144 has the page's own ratio, since 28/256 and 15.75/144 are both 0.109375, so the copy
    // fills the whole page.
    const std::string thumbnail = Png(256, 144, 't');
    Salvaged("Thumbnails/thumbnail.png", thumbnail);
    // A salvaged picture already has the plain name, and styles.xml refers to the next one.
    Salvaged("Pictures/thumbnail.png", Png(100, 100, 'q'));
    Salvaged("styles.xml",
             Styles(Master("Default", "PM1",
                           "<draw:frame><draw:image xlink:href=\"Pictures/thumbnail-2.png\"/></draw:frame>"),
                    Layout("PM1", "28cm", "15.75cm")));

    // The thumbnail comes first although it was salvaged first and so sits in the last row; it is
    // placed ahead of the table's order.
    EXPECT_EQ(Place(), 2u);

    // thumbnail.png is taken on disk and thumbnail-2.png by the reference in styles.xml, so the
    // copy takes the next name, thumbnail-3.png; the original below Thumbnails stays as it was.
    EXPECT_EQ(Read("Pictures/thumbnail-3.png"), thumbnail);
    EXPECT_EQ(Read("Thumbnails/thumbnail.png"), thumbnail);
    // The referenced name is skipped, not created.
    EXPECT_FALSE(Exists("Pictures/thumbnail-2.png"));
    EXPECT_EQ(PlacedPages(), (std::vector<PlacedPage>{
                                 Page("Pictures/thumbnail-3.png", "0.000cm", "0.000cm", "28.000cm", "15.750cm"),
                                 Page("Pictures/thumbnail.png", "6.125cm", "0.000cm", "15.750cm", "15.750cm"),
                             }));
}

TEST_F(LostPicturesTest, AThumbnailAloneMakesItsFolderAndIsListedInASalvagedManifest)
{
    LostBody();
    // A salvaged manifest that already lists the thumbnail but has no entry for any Pictures path.
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument."
        "presentation\"/>\n <manifest:file-entry manifest:full-path=\"Thumbnails/thumbnail.png\" "
        "manifest:media-type=\"image/png\"/>\n</manifest:manifest>\n";
    Salvaged("Thumbnails/thumbnail.png", Png(160, 90));
    Salvaged("META-INF/manifest.xml", manifest);

    EXPECT_EQ(Place(), 1u);

    // 160x90 also has the page's 16:9 ratio, so the copy fills the page; the Pictures folder,
    // absent before, was created for it.
    EXPECT_EQ(PlacedPages(), (std::vector<PlacedPage>{
                                 Page("Pictures/thumbnail.png", "0.000cm", "0.000cm", "28.000cm", "15.750cm"),
                             }));
    const std::size_t end = manifest.find("</manifest:manifest>");
    // The new entry is inserted just before the closing tag and every other byte of the salvaged
    // manifest stays.
    EXPECT_EQ(Read("META-INF/manifest.xml"), manifest.substr(0, end) +
                                                 " <manifest:file-entry manifest:full-path=\"Pictures/thumbnail.png\" "
                                                 "manifest:media-type=\"image/png\"/>\n" +
                                                 manifest.substr(end));
    // The package fallback keeps the salvaged manifest as it now stands.
    const std::string amended = Read("META-INF/manifest.xml");
    ASSERT_TRUE(EnsurePackageFiles(m_dir->Path(), DocumentType{}));
    EXPECT_EQ(Read("META-INF/manifest.xml"), amended);
}

TEST_F(LostPicturesTest, AThumbnailAManifestInAnotherEncodingCannotListIsNotPlaced)
{
    LostBody();
    Salvaged("Thumbnails/thumbnail.png", Png(160, 90));
    // A manifest declared ISO-8859-1, into which the placement does not write an entry.
    const std::string manifest = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<manifest:manifest "
                                 "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\n"
                                 "</manifest:manifest>";
    Salvaged("META-INF/manifest.xml", manifest);

    // When the copy cannot be listed, the thumbnail is not placed at all: the content, the
    // manifest and the Pictures folder all stay as they were.
    EXPECT_EQ(Place(), 0u);

    EXPECT_EQ(Read("content.xml"), ContentTemplate(DocumentKind::Presentation));
    EXPECT_EQ(Read("META-INF/manifest.xml"), manifest);
    EXPECT_FALSE(Exists("Pictures/thumbnail.png"));
}

TEST_F(LostPicturesTest, APictureWithADamagedHeaderFillsThePage)
{
    LostBody();
    // Bytes that begin no known picture format, so no size can be read from them.
    Salvaged("Pictures/broken.jpg", "\xFF\xD9 not what a JPEG begins with");
    Salvaged("media/image1.png", Png(10, 10));

    EXPECT_EQ(Place(), 2u);

    // A picture whose size cannot be read fills the whole page, 28 by 15.75 at the origin; a PNG
    // in media/ is placed as well, not only in Pictures/.
    EXPECT_EQ(PlacedPages(), (std::vector<PlacedPage>{
                                 Page("media/image1.png", "6.125cm", "0.000cm", "15.750cm", "15.750cm"),
                                 Page("Pictures/broken.jpg", "0.000cm", "0.000cm", "28.000cm", "15.750cm"),
                             }));
}

TEST_F(LostPicturesTest, EmptyPlaceholdersNonPicturesAndApplicationFilesAreNeverPlaced)
{
    LostBody();
    // A zero-length file is taken for a placeholder, not a picture.
    Salvaged("Pictures/empty.png", "");
    Salvaged("Pictures/notes.txt", "some notes");
    Salvaged("Pictures/data", "neither signature nor extension");
    // Pictures below Configurations2 and META-INF belong to the application or the package, not to
    // the slides.
    Salvaged("Configurations2/images/Bitmaps/button.png", Png(16, 16));
    Salvaged("META-INF/extra.png", Png(16, 16));
    Salvaged("Object 1/content.xml", "<office:document-content/>");
    Salvaged("settings.xml", "<office:document-settings/>");
    // A name no reference could carry as it stands: not UTF-8, and a "\".
    Salvaged("Pictures/caf\xE9.png", Png(16, 16));
    Salvaged("Pictures/a\\b.png", Png(16, 16));
    // The signature makes a picture of a file without an extension.
    Salvaged("ObjectReplacements/Object 1", Png(20, 10));

    EXPECT_EQ(Place(), 1u);

    EXPECT_EQ(PlacedPages(), (std::vector<PlacedPage>{
                                 Page("ObjectReplacements/Object 1", "0.000cm", "0.875cm", "28.000cm", "14.000cm"),
                             }));
}

TEST_F(LostPicturesTest, NamesAreEscapedInTheReferences)
{
    LostBody();
    Salvaged("Pictures/R&D <1>.png", Png(28, 15));

    EXPECT_EQ(Place(), 1u);

    // In the raw bytes "&", "<" and ">" appear as entities, while expat reads back the plain name.
    EXPECT_NE(Read("content.xml").find("xlink:href=\"Pictures/R&amp;D &lt;1&gt;.png\""), std::string::npos);
    ASSERT_EQ(PlacedPages().size(), 1u);
    // Each call to PlacedPages parses the content again and repeats its template checks.
    EXPECT_EQ(PlacedPages()[0].href, "Pictures/R&D <1>.png");
}

TEST_F(LostPicturesTest, NothingChangesWhenTheContentWasKeptOrThereIsNoPicture)
{
    struct Case
    {
        const char* what;
        std::string content;
        bool picture;
    };
    const std::string shape(ContentTemplate(DocumentKind::Presentation));
    const std::vector<Case> cases = {
        {"whole salvaged content", shape.substr(0, shape.size() - 1) + "> ", true},
        {"short whole content", "<office:document-content xmlns:office=\"x\"><office:body/></office:document-content>",
         true},
        {"template without any picture", shape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Write("content.xml", c.content);
        if (c.picture) {
            Salvaged("Pictures/a.png", Png(10, 10));
            Salvaged("Thumbnails/thumbnail.png", Png(10, 10));
        }
        // Every case also holds an empty placeholder, which is never placed, so the third case has
        // nothing to place.
        Salvaged("Pictures/empty.png", "");

        EXPECT_EQ(Place(), 0u);

        EXPECT_EQ(Read("content.xml"), c.content);
        // The thumbnail is not copied either when no page is made.
        EXPECT_FALSE(Exists("Pictures/thumbnail.png"));
    }
}

TEST_F(LostPicturesTest, AMalformedContentIsTakenForALostBody)
{
    // The template followed by a cut-off tag, which does not parse.
    Write("content.xml", std::string(ContentTemplate(DocumentKind::Presentation)) + "<trailing");
    Salvaged("Pictures/a.png", Png(10, 10));

    EXPECT_EQ(Place(), 1u);

    // The content is rewritten from the template, since PlacedPages checks the template's start
    // and end around the placed page.
    EXPECT_EQ(PlacedPages().size(), 1u);
}

TEST_F(LostPicturesTest, LinksAreNeverFollowed)
{
    LostBody();
    TempDir outside;
    WriteFileBytes(outside / "secret.png", Png(10, 10));
    fs::create_directories(PathOf("Pictures"));
    // A link to a file outside the tree, a folder link and a linked thumbnail: none of them is
    // placed or copied.
    fs::create_symlink(outside / "secret.png", PathOf("Pictures/link.png"));
    fs::create_directory_symlink(outside.Path(), PathOf("media"));
    fs::create_directories(PathOf("Thumbnails"));
    fs::create_symlink(outside / "secret.png", PathOf("Thumbnails/thumbnail.png"));

    EXPECT_EQ(Place(), 0u);
    EXPECT_EQ(Read("content.xml"), ContentTemplate(DocumentKind::Presentation));

    // A link where content.xml belongs is neither read nor written through.
    fs::remove(PathOf("content.xml"));
    WriteFileBytes(outside / "content.xml", ContentTemplate(DocumentKind::Presentation));
    // content.xml is now a link whose target holds the template's exact bytes, so only the link
    // keeps it from being taken for a lost body.
    fs::create_symlink(outside / "content.xml", PathOf("content.xml"));
    Salvaged("Pictures/real.png", Png(10, 10));
    EXPECT_EQ(Place(), 0u);
    // The file behind the link keeps the template's bytes.
    EXPECT_EQ(ReadFileBytes(outside / "content.xml"), ContentTemplate(DocumentKind::Presentation));
}

} // namespace
