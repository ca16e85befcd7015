// Picture formats and extents read from small headers built here.
#include "engine/PictureSize.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Writes the low 8 bits of v and then the next 8, so Le16(0x1234) gives the bytes 0x34 0x12; any
// higher bits are dropped.
std::string Le16(unsigned v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Le32(std::uint32_t v)
{
    // The low half goes first, so Le32(0x00010002) gives 02 00 01 00.
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
std::string Be16(unsigned v)
{
    // The high byte goes first, so Be16(0x1234) gives 0x12 0x34.
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string Be32(std::uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}

std::string Png(std::uint32_t w, std::uint32_t h)
{
    // After the signature comes the IHDR chunk: length 13, type, big-endian width and height, five
    // zero bytes and a zero CRC. An empty IEND chunk follows. The extent is expected even though
    // the CRCs are zero.
    return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string(5, '\0') +
           Be32(0) + Be32(0) + "IEND" + Be32(0);
}

// A TIFF structure with one directory holding the given SHORT tags.
std::string Tiff(bool little, std::initializer_list<std::pair<unsigned, unsigned>> tags)
{
    auto u16 = little ? Le16 : Be16;
    auto u32 = little ? Le32 : Be32;
    // The two-letter byte-order mark is followed by the value 42, written in that same byte order.
    std::string bytes = little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    // The first directory starts at offset 8, right after the header, and opens with its entry
    // count.
    bytes += u32(8) + u16(static_cast<unsigned>(tags.size()));
    for (const auto& [tag, value] : tags)
        bytes += u16(tag) + u16(3) + u32(1) + u16(value) + u16(0);
    // A next-directory offset of zero ends the chain after this one directory.
    return bytes + u32(0);
}

// A JPEG with an APP0 segment, optionally an EXIF orientation, then its frame header.
std::string Jpeg(unsigned w, unsigned h, std::optional<unsigned> orientation = std::nullopt)
{
    std::string bytes("\xFF\xD8", 2);
    // The APP0 length of 16 counts its own two length bytes plus the 14 payload bytes.
    bytes += std::string("\xFF\xE0", 2) + Be16(16) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
    if (orientation) {
        const std::string exif = std::string("Exif\0\0", 6) + Tiff(false, {{274, *orientation}});
        // The segment length counts its own two bytes, so it is the EXIF payload size plus 2.
        bytes += std::string("\xFF\xE1", 2) + Be16(static_cast<unsigned>(exif.size() + 2)) + exif;
    }
    // The frame header stores height before width, so Jpeg(300, 200) writes 200 and then 300.
    bytes += std::string("\xFF\xC2", 2) + Be16(17) + '\x08' + Be16(h) + Be16(w) + std::string(12, '\x01');
    // The data ends at the start-of-scan marker with no scan data, so the reader must find the
    // size from the frame header alone.
    return bytes + std::string("\xFF\xDA", 2);
}

// scaleXNum/scaleXDen is written as a horizontal scale fraction; svm_scaled expects width 2000 *
// 1/2 = 1000 and an unchanged height.
std::string Svm(std::int32_t w, std::int32_t h, std::int32_t scaleXNum = 1, std::int32_t scaleXDen = 1)
{
    return "VCLMTF" + Le16(1) + Le32(0) + Le32(0) + Le16(1) + Le32(27) + Le16(0) + Le32(0) + Le32(0) +
           Le32(static_cast<std::uint32_t>(scaleXNum)) + Le32(static_cast<std::uint32_t>(scaleXDen)) + Le32(1) +
           Le32(1) + '\x01' + Le32(static_cast<std::uint32_t>(w)) + Le32(static_cast<std::uint32_t>(h)) + Le32(0);
}

std::string Emf(std::int32_t w, std::int32_t h)
{
    // The given width and height are written as the third and fourth values after the zeroed
    // 16-byte block, right before the " EMF" signature.
    return Le32(1) + Le32(108) + std::string(16, '\0') + Le32(0) + Le32(0) + Le32(static_cast<std::uint32_t>(w)) +
           Le32(static_cast<std::uint32_t>(h)) + " EMF" + std::string(64, '\0');
}

struct HeaderCase
{
    const char* what;
    std::string bytes;
    PictureFormat format;
    // Only width is checked to tell the two cases apart, so every case with an extent needs a
    // nonzero width.
    double width; // 0: no extent
    double height;
};

// The fixture is empty; it exists only to bind HeaderCase as the parameter type.
class PictureHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(PictureHeaderTest, GivesFormatAndExtent)
{
    const HeaderCase& c = GetParam();
    TempDir dir;
    WriteFileBytes(dir / "picture", c.bytes);
    const int fd = ::open((dir / "picture").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const PictureHeader header = ReadPictureHeader(fd);
    ::close(fd);

    EXPECT_EQ(header.format, c.format);
    if (c.width == 0) {
        EXPECT_FALSE(header.extent.has_value());
    } else {
        ASSERT_TRUE(header.extent.has_value());
        EXPECT_DOUBLE_EQ(header.extent->width, c.width);
        EXPECT_DOUBLE_EQ(header.extent->height, c.height);
    }
}

// The XML declaration and the comment come before the svg element, so detection has to look past
// them.
const std::string kSvgStart =
    "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" ";

// Each case's what string becomes its test name, so the strings must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureHeaderTest,
    ::testing::Values(
        HeaderCase{"png", Png(640, 480), PictureFormat::Png, 640, 480},
        HeaderCase{"png_without_header_chunk", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(20, 'x'),
                   PictureFormat::Png, 0, 0},
        HeaderCase{"jpeg_progressive", Jpeg(300, 200), PictureFormat::Jpeg, 300, 200},
        HeaderCase{"jpeg_turned_by_exif", Jpeg(300, 200, 6), PictureFormat::Jpeg, 200, 300},
        HeaderCase{"jpeg_upright_exif", Jpeg(300, 200, 1), PictureFormat::Jpeg, 300, 200},
        HeaderCase{"jpeg_cut_before_frame", std::string("\xFF\xD8\xFF\xE0", 4) + Be16(400), PictureFormat::Jpeg, 0, 0},
        HeaderCase{"gif", "GIF89a" + Le16(33) + Le16(11) + std::string(8, '\0'), PictureFormat::Gif, 33, 11},
        HeaderCase{"bmp_top_down",
                   "BM" + std::string(12, '\0') + Le32(40) + Le32(50) + Le32(static_cast<std::uint32_t>(-25)) +
                       std::string(20, '\0'),
                   PictureFormat::Bmp, 50, 25},
        HeaderCase{"bmp_core_header", "BM" + std::string(12, '\0') + Le32(12) + Le16(7) + Le16(9) + Le32(0),
                   PictureFormat::Bmp, 7, 9},
        HeaderCase{"tiff_little_endian", Tiff(true, {{256, 120}, {257, 90}}), PictureFormat::Tiff, 120, 90},
        HeaderCase{"tiff_big_endian", Tiff(false, {{257, 90}, {256, 120}}), PictureFormat::Tiff, 120, 90},
        HeaderCase{"tiff_without_length", Tiff(true, {{256, 120}}), PictureFormat::Tiff, 0, 0},
        HeaderCase{"svg_in_centimetres", kSvgStart + "width=\"4cm\" height=\"2cm\"/>", PictureFormat::Svg,
                   4 * 96 / 2.54, 2 * 96 / 2.54},
        HeaderCase{"svg_percent_falls_back_to_view_box",
                   kSvgStart + "width=\"100%\" height=\"100%\" viewBox=\"0 0 300,150\"/>", PictureFormat::Svg, 300,
                   150},
        HeaderCase{"svg_without_size", kSvgStart + "/>", PictureFormat::Svg, 0, 0},
        HeaderCase{"svg_with_prefix", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\"/>",
                   PictureFormat::Svg, 8, 6},
        HeaderCase{"svm", Svm(2000, 1000), PictureFormat::Svm, 2000, 1000},
        HeaderCase{"svm_scaled", Svm(2000, 1000, 1, 2), PictureFormat::Svm, 1000, 1000},
        HeaderCase{"wmf_placeable",
                   Le32(0x9AC6CDD7) + Le16(0) + Le16(10) + Le16(20) + Le16(110) + Le16(70) + Le16(1440) +
                       std::string(8, '\0'),
                   PictureFormat::Wmf, 100, 50},
        HeaderCase{"wmf_plain", Le16(1) + Le16(9) + Le16(0x0300) + std::string(12, '\0'), PictureFormat::Wmf, 0, 0},
        HeaderCase{"emf", Emf(2100, 2970), PictureFormat::Emf, 2100, 2970},
        // Not pictures, or pictures whose header is damaged: the signature decides.
        HeaderCase{"xml_that_is_not_svg", "<?xml version=\"1.0\"?><office:document-content/>", PictureFormat::None, 0,
                   0},
        HeaderCase{"text", "just some notes", PictureFormat::None, 0, 0},
        HeaderCase{"damaged_png_signature", std::string("\x89PNX\r\n\x1A\n", 8) + std::string(30, 'x'),
                   PictureFormat::None, 0, 0},
        HeaderCase{"bm_text", "BMW is a car, not a bitmap", PictureFormat::None, 0, 0},
        HeaderCase{"zero_sized_gif", "GIF87a" + Le16(0) + Le16(10), PictureFormat::Gif, 0, 0}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.what); });

TEST(PictureExtension, KnowsPictureExtensionsInAnyCase)
{
    for (const char* name :
         {"a.png", "Pictures/B.JPG", "c.jpeg", "d.Gif", "e.bmp", "f.tif", "g.tiff", "h.svg", "i.svm", "j.wmf", "k.emf"})
        EXPECT_TRUE(HasPictureExtension(name)) << name;
    // These names must be rejected: one has no dot, one has .png only in a directory part, and one
    // has .png only before another extension.
    for (const char* name : {"a.txt", "png", "content.xml", "x.png/readme", "Object 1", "a.png.bak"})
        EXPECT_FALSE(HasPictureExtension(name)) << name;
}

} // namespace
