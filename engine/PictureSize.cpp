// Picture formats and extents from the pictures' own headers.
#include "engine/PictureSize.h"

#include "engine/ExpatParser.h"
#include "platform/FileHandle.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Enough for every fixed header below; JPEG segments and TIFF directories are read where they lie.
constexpr std::size_t kHeadBytes = 64;
// A JPEG's size comes before its first scan; markers past this are not looked for.
constexpr std::uint64_t kJpegSearchLimit = 16 << 20;
// Caps the markers JpegExtent walks, whatever the byte limit still allows, so a long run of short
// segments or fill bytes ends the search early.
constexpr int kJpegMaxSegments = 1024;
// A directory's stored entry count is cut to this, so one directory read is at most 4096 × 12 =
// 49152 bytes however large the stored count is.
constexpr std::uint16_t kTiffMaxEntries = 4096;
// An SVG's root element lies after its prolog; a prolog longer than this is not read.
constexpr std::uint64_t kSvgSearchLimit = 1 << 20;
// ReadSvg hands expat this much per read, so at most 64 reads reach kSvgSearchLimit.
constexpr std::size_t kSvgChunk = 16 * 1024;

// PNG files begin with these eight bytes; ReadPictureHeader compares them byte for byte.
constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// WmfExtent reads a bounding box only when the first four bytes, taken little-endian, equal this
// key; IsWmf also accepts a plain header without it.
constexpr std::uint32_t kWmfPlaceableKey = 0x9AC6CDD7;
// Compared with the little-endian word at offset 40, after record type 1 at offset 0.
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// Tags read from a first directory: 256 and 257 give a TIFF's width and height, 274 the EXIF
// orientation that JpegExtent checks.
constexpr std::uint16_t kTiffImageWidth = 256;
constexpr std::uint16_t kTiffImageLength = 257;
constexpr std::uint16_t kTiffOrientation = 274;
// Entry type codes: FirstDirectoryValue returns a value only for these two, reading two or four
// bytes of the entry's value field.
constexpr std::uint16_t kTiffShort = 3;
constexpr std::uint16_t kTiffLong = 4;

// Reads at most size bytes at offset; what could not be read stays empty.
std::vector<unsigned char> ReadSome(int fd, std::uint64_t offset, std::size_t size)
{
    // Sized first and shrunk after: a short read near the end of the file, or a failed read with a
    // negative result, leaves only the bytes really read, possibly none.
    std::vector<unsigned char> bytes(size);
    const std::int64_t got = platform::ReadAt(fd, bytes.data(), size, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// Reads 1 to 4 bytes, least significant first: {0x34, 0x12} with bytes 2 gives 0x1234.
std::uint32_t Le(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The same bytes taken most significant first: {0x34, 0x12} gives 0x3412.
std::uint32_t Be(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Two-byte values are sign-extended through int16_t, so 0xFFFF gives -1; four-byte values
// reinterpret all 32 bits.
std::int32_t LeSigned(const unsigned char* p, int bytes)
{
    const std::uint32_t value = Le(p, bytes);
    if (bytes == 2)
        return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

std::optional<PictureExtent> Extent(double width, double height)
{
    // The negated comparisons make NaN fail too, so zero, negative, infinite and NaN sides all
    // give nothing; this is how a zero divisor in SvmExtent or an empty rectangle is dropped.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    return PictureExtent{width, height};
}

bool Starts(const std::vector<unsigned char>& head, std::string_view text)
{
    // Compares text.size() bytes, so a literal with embedded NULs must come as a string_view with
    // an explicit length, as in TiffAt; a head shorter than text never matches.
    return head.size() >= text.size() && std::memcmp(head.data(), text.data(), text.size()) == 0;
}

// ---------------------------------------------------------------- TIFF and EXIF

// One image file directory of a TIFF structure whose header lies at base.
struct TiffReader
{
    int fd;
    // The offset of the TIFF header in the file, 0 for a TIFF file or just past the Exif label in
    // a JPEG; every directory offset is added to it.
    std::uint64_t base;
    bool littleEndian;

    std::uint32_t Get(const unsigned char* p, int bytes) const { return littleEndian ? Le(p, bytes) : Be(p, bytes); }

    // The first directory's value of a SHORT or LONG tag.
    std::optional<std::uint32_t> FirstDirectoryValue(std::uint16_t tag) const
    {
        // Bytes 4 to 7 of the header hold the first directory's offset, relative to base.
        const std::vector<unsigned char> header = ReadSome(fd, base, 8);
        if (header.size() < 8)
            return std::nullopt;
        const std::uint64_t directory = base + Get(header.data() + 4, 4);
        const std::vector<unsigned char> countBytes = ReadSome(fd, directory, 2);
        if (countBytes.size() < 2)
            return std::nullopt;
        // A larger stored count is cut to kTiffMaxEntries; a file that ends before all entries are
        // read just yields fewer whole entries.
        const std::uint16_t count =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(Get(countBytes.data(), 2), kTiffMaxEntries));
        const std::vector<unsigned char> entries = ReadSome(fd, directory + 2, std::size_t{count} * 12);
        // Each 12-byte entry is tag (2 bytes), type (2), count (4) and value field (4); a SHORT
        // sits in the first two bytes of the value field in either byte order.
        for (std::size_t at = 0; at + 12 <= entries.size(); at += 12) {
            const unsigned char* entry = entries.data() + at;
            if (Get(entry, 2) != tag)
                continue;
            const std::uint32_t type = Get(entry + 2, 2);
            if (type == kTiffShort)
                return Get(entry + 8, 2);
            if (type == kTiffLong)
                return Get(entry + 8, 4);
            // Only the first entry with the tag counts: any type but SHORT or LONG ends the search
            // with nothing.
            return std::nullopt;
        }
        return std::nullopt;
    }
};

// Reads four bytes at base and accepts only the two TIFF byte-order signatures, which also fix how
// every later number is read.
std::optional<TiffReader> TiffAt(int fd, std::uint64_t base)
{
    const std::vector<unsigned char> head = ReadSome(fd, base, 4);
    if (Starts(head, std::string_view("II*\0", 4)))
        return TiffReader{fd, base, true};
    if (Starts(head, std::string_view("MM\0*", 4)))
        return TiffReader{fd, base, false};
    return std::nullopt;
}

std::optional<PictureExtent> TiffExtent(const TiffReader& tiff)
{
    const std::optional<std::uint32_t> width = tiff.FirstDirectoryValue(kTiffImageWidth);
    const std::optional<std::uint32_t> height = tiff.FirstDirectoryValue(kTiffImageLength);
    if (!width || !height)
        return std::nullopt;
    return Extent(*width, *height);
}

// ---------------------------------------------------------------- JPEG

bool IsStartOfFrame(unsigned char marker)
{
    // C0 to CF are start-of-frame markers except C4, C8 and CC, which share the range but carry no
    // frame header.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// An EXIF orientation of 5 to 8 turns the picture a quarter: width and height trade places.
bool TurnedByExif(int fd, std::uint64_t segmentData, std::uint32_t length)
{
    constexpr std::string_view kExif("Exif\0\0", 6);
    // The APP1 data must begin with this six-byte label, and length must leave room for it plus
    // the eight-byte TIFF header.
    if (length < kExif.size() + 8 || !Starts(ReadSome(fd, segmentData, kExif.size()), kExif))
        return false;
    // The TIFF header follows the label, so its directory offsets count from there.
    const std::optional<TiffReader> tiff = TiffAt(fd, segmentData + kExif.size());
    if (!tiff)
        return false;
    const std::optional<std::uint32_t> orientation = tiff->FirstDirectoryValue(kTiffOrientation);
    // Orientations 1 to 4 keep width and height; a missing tag or one of another type counts as
    // not turned.
    return orientation && *orientation >= 5 && *orientation <= 8;
}

std::optional<PictureExtent> JpegExtent(int fd)
{
    bool turned = false;
    // Starts past the two-byte start-of-image marker that ReadPictureHeader has already checked.
    std::uint64_t at = 2;
    for (int segment = 0; segment < kJpegMaxSegments && at < kJpegSearchLimit; ++segment) {
        // Nine bytes cover a marker, its length and, for a frame header, precision, height and
        // width; fewer than four means the file ends inside a marker.
        const std::vector<unsigned char> marker = ReadSome(fd, at, 9);
        if (marker.size() < 4 || marker[0] != 0xFF)
            return std::nullopt;
        const unsigned char kind = marker[1];
        if (kind == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Start-of-image, TEM and restart markers have no length field, so only their two bytes
        // are skipped.
        if (kind == 0xD8 || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
            at += 2;
            continue;
        }
        if (kind == 0xD9 || kind == 0xDA)
            return std::nullopt; // the scan begins before any frame header
        // The length counts its own two bytes but not the marker's, hence the jump of 2 + length
        // below.
        const std::uint32_t length = Be(marker.data() + 2, 2);
        if (IsStartOfFrame(kind)) {
            if (marker.size() < 9)
                return std::nullopt;
            // In a frame header one precision byte follows the length, then height and width, each
            // big-endian.
            const double height = Be(marker.data() + 5, 2);
            const double width = Be(marker.data() + 7, 2);
            // Example: a 640 by 480 frame after an EXIF orientation of 6 gives width 480 and
            // height 640.
            return turned ? Extent(height, width) : Extent(width, height);
        }
        // Only APP1 segments are looked at for EXIF, and once one reports a quarter turn later
        // ones are not read; at + 4 skips the marker and length.
        if (kind == 0xE1 && !turned)
            turned = TurnedByExif(fd, at + 4, length);
        at += 2 + length;
    }
    // Reached after kJpegMaxSegments markers, or once at passes kJpegSearchLimit, without a frame
    // header.
    return std::nullopt;
}

// ---------------------------------------------------------------- SVG

// A length as SVG writes it, in user units (pixels); nothing for a percentage or nonsense.
std::optional<double> SvgLength(std::string_view text)
{
    // from_chars takes no leading blanks, so they are skipped first; a leading '+' still makes it
    // fail.
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    // Whatever follows the number, trailing blanks trimmed, must be a unit in the table.
    std::string unit(end, text.data() + text.size());
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t' || unit.back() == '\n' || unit.back() == '\r'))
        unit.pop_back();
    // Scales to pixels at 96 per inch: "12pt" gives 12 × 96 / 72 = 16, "2in" gives 192, and "50%"
    // matches no unit and gives nothing.
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"", 1}, {"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54}, {"in", 96},
    };
    for (const auto& [name, scale] : kUnits) {
        if (unit == name)
            return value * scale;
    }
    return std::nullopt;
}

// The last two of viewBox's four numbers.
std::optional<PictureExtent> ViewBoxExtent(std::string_view text)
{
    // Blanks and commas may separate the numbers in any mix; fewer than four numbers gives
    // nothing. Example: "0 0 800 600" gives 800 by 600, whatever the first two.
    double numbers[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (double& number : numbers) {
        while (at < end && (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
        const auto [next, ec] = std::from_chars(at, end, number);
        if (ec != std::errc())
            return std::nullopt;
        at = next;
    }
    return Extent(numbers[2], numbers[3]);
}

struct SvgSearch
{
    // Kept so that OnSvgRoot can stop the parse from inside the handler.
    XML_Parser parser = nullptr;
    bool rootSeen = false;
    bool isSvg = false;
    std::optional<PictureExtent> extent;
};

// Runs for the first start element only, since it stops the parser before any other element is
// reported.
void XMLCALL OnSvgRoot(void* data, const XML_Char* element, const XML_Char** attributes)
{
    SvgSearch& search = *static_cast<SvgSearch*>(data);
    search.rootSeen = true;
    // XML_FALSE makes the stop final: the XML_Parse call in progress returns XML_STATUS_ERROR, and
    // ReadSvg's loop ends either way.
    XML_StopParser(search.parser, XML_FALSE);
    const std::string_view name(element);
    // No namespace processing: the root is "svg" or carries a prefix ("svg:svg").
    const std::size_t colon = name.find(':');
    if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != "svg")
        return;
    search.isSvg = true;
    const char* width = FindExpatAttribute(attributes, "width");
    const char* height = FindExpatAttribute(attributes, "height");
    // width and height win only when both are present and both give a positive size; otherwise
    // viewBox is tried, so width="100%" beside a viewBox still yields an extent.
    if (width != nullptr && height != nullptr) {
        const std::optional<double> w = SvgLength(width);
        const std::optional<double> h = SvgLength(height);
        if (w && h)
            search.extent = Extent(*w, *h);
        if (search.extent)
            return;
    }
    if (const char* viewBox = FindExpatAttribute(attributes, "viewBox"))
        search.extent = ViewBoxExtent(viewBox);
}

// Whether the file is an XML document whose root is svg, and its extent.
std::optional<PictureHeader> ReadSvg(int fd)
{
    const ExpatParserPtr parser = MakeExpatParser();
    if (!parser)
        return std::nullopt;
    SvgSearch search;
    search.parser = parser.get();
    XML_SetUserData(parser.get(), &search);
    XML_SetStartElementHandler(parser.get(), OnSvgRoot);
    // The loop ends at the root element, at an XML error, at end of file, or once kSvgSearchLimit
    // bytes have been fed.
    for (std::uint64_t offset = 0; offset < kSvgSearchLimit && !search.rootSeen;) {
        const std::vector<unsigned char> chunk = ReadSome(fd, offset, kSvgChunk);
        const XML_Status status = XML_Parse(parser.get(), reinterpret_cast<const char*>(chunk.data()),
                                            static_cast<int>(chunk.size()), chunk.empty() ? XML_TRUE : XML_FALSE);
        if (status == XML_STATUS_ERROR || chunk.empty())
            break;
        offset += chunk.size();
    }
    // An XML file whose root is not svg, or whose root lies past the limit, is not reported as a
    // picture.
    if (!search.isSvg)
        return std::nullopt;
    return PictureHeader{PictureFormat::Svg, search.extent};
}

// Whether the first bytes may begin an XML document: a byte-order mark, blanks, then "<".
bool MayBeXml(const std::vector<unsigned char>& head)
{
    // Only the 64 head bytes are looked at, so a mark followed by more blanks than that is not
    // taken for XML.
    std::size_t at = Starts(head, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    return at < head.size() && head[at] == '<';
}

// ---------------------------------------------------------------- fixed headers

std::optional<PictureExtent> BmpExtent(const std::vector<unsigned char>& head)
{
    // Offset 14 holds the size of the info header that follows the 14-byte file header.
    if (head.size() < 26)
        return std::nullopt;
    // A 12-byte core header stores unsigned 16-bit width and height, the larger ones signed 32-bit
    // values. Example: a height of -480 gives 480, while a negative width is rejected by Extent.
    if (Le(head.data() + 14, 4) == 12)
        return Extent(Le(head.data() + 18, 2), Le(head.data() + 20, 2));
    // A negative height means rows from the top down.
    return Extent(LeSigned(head.data() + 18, 4), std::abs(static_cast<double>(LeSigned(head.data() + 22, 4))));
}

bool IsBmp(const std::vector<unsigned char>& head)
{
    if (!Starts(head, "BM") || head.size() < 18)
        return false;
    // Only these info header sizes are accepted, so a file that merely starts with "BM" is not
    // taken for a bitmap.
    static constexpr std::uint32_t kInfoSizes[] = {12, 40, 52, 56, 64, 108, 124};
    return std::find(std::begin(kInfoSizes), std::end(kInfoSizes), Le(head.data() + 14, 4)) != std::end(kInfoSizes);
}

// The StarView metafile: its map mode's scales, then its preferred size.
std::optional<PictureExtent> SvmExtent(const std::vector<unsigned char>& head)
{
    constexpr std::size_t kScaleX = 32;
    constexpr std::size_t kSize = 49;
    // Needs 57 bytes: four scale words from offset 32 and two size words from offset 49.
    if (head.size() < kSize + 8)
        return std::nullopt;
    // Each scale is one signed word divided by the next; a zero divisor gives an infinite or NaN
    // scale, and Extent then drops the result.
    const double scaleX =
        LeSigned(head.data() + kScaleX, 4) / static_cast<double>(LeSigned(head.data() + kScaleX + 4, 4));
    const double scaleY =
        LeSigned(head.data() + kScaleX + 8, 4) / static_cast<double>(LeSigned(head.data() + kScaleX + 12, 4));
    return Extent(LeSigned(head.data() + kSize, 4) * scaleX, LeSigned(head.data() + kSize + 4, 4) * scaleY);
}

bool IsWmf(const std::vector<unsigned char>& head)
{
    if (head.size() >= 4 && Le(head.data(), 4) == kWmfPlaceableKey)
        return true;
    // A plain header: memory or disk type, nine words of header, version 1 or 3.
    return head.size() >= 6 && (Le(head.data(), 2) == 1 || Le(head.data(), 2) == 2) && Le(head.data() + 2, 2) == 9 &&
           (Le(head.data() + 4, 2) == 0x0100 || Le(head.data() + 4, 2) == 0x0300);
}

std::optional<PictureExtent> WmfExtent(const std::vector<unsigned char>& head)
{
    // Only a placeable header carries a bounding box; a plain one is still reported as WMF,
    // without an extent.
    if (head.size() < 16 || Le(head.data(), 4) != kWmfPlaceableKey)
        return std::nullopt;
    // Right minus left and bottom minus top, each a signed 16-bit word: left -100 and right 900
    // give a width of 1000.
    return Extent(LeSigned(head.data() + 10, 2) - LeSigned(head.data() + 6, 2),
                  LeSigned(head.data() + 12, 2) - LeSigned(head.data() + 8, 2));
}

bool IsEmf(const std::vector<unsigned char>& head)
{
    // Requiring 44 bytes also covers the frame rectangle that EmfExtent reads from offsets 24 to
    // 39.
    return head.size() >= 44 && Le(head.data(), 4) == 1 && Le(head.data() + 40, 4) == kEmfSignature;
}

std::optional<PictureExtent> EmfExtent(const std::vector<unsigned char>& head)
{
    // The frame rectangle, in hundredths of a millimetre.
    return Extent(static_cast<double>(LeSigned(head.data() + 32, 4)) - LeSigned(head.data() + 24, 4),
                  static_cast<double>(LeSigned(head.data() + 36, 4)) - LeSigned(head.data() + 28, 4));
}

} // namespace

PictureHeader ReadPictureHeader(int fd)
{
    // Signatures are tried in a fixed order and the first match decides the format; an unreadable
    // extent still reports the format, and no match gives PictureFormat::None with no extent.
    const std::vector<unsigned char> head = ReadSome(fd, 0, kHeadBytes);
    // PNG needs 24 bytes: the signature, the first chunk's type at 12 and, when it is IHDR,
    // big-endian width and height at 16 and 20.
    if (head.size() >= 24 && std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) {
        const bool hasHeader = std::memcmp(head.data() + 12, "IHDR", 4) == 0;
        return {PictureFormat::Png,
                hasHeader ? Extent(Be(head.data() + 16, 4), Be(head.data() + 20, 4)) : std::nullopt};
    }
    // Needs the start-of-image marker and the first byte of the next marker; JpegExtent reads
    // everything after that from the file.
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return {PictureFormat::Jpeg, JpegExtent(fd)};
    // GIF's logical screen width and height lie little-endian at offsets 6 and 8.
    if ((Starts(head, "GIF87a") || Starts(head, "GIF89a")) && head.size() >= 10)
        return {PictureFormat::Gif, Extent(Le(head.data() + 6, 2), Le(head.data() + 8, 2))};
    if (IsBmp(head))
        return {PictureFormat::Bmp, BmpExtent(head)};
    // TiffAt reads the file itself rather than head.
    if (const std::optional<TiffReader> tiff = TiffAt(fd, 0))
        return {PictureFormat::Tiff, TiffExtent(*tiff)};
    if (Starts(head, "VCLMTF"))
        return {PictureFormat::Svm, SvmExtent(head)};
    // This second SVM signature is recognised, but no size is read for it.
    if (Starts(head, "SVGDI"))
        return {PictureFormat::Svm, std::nullopt};
    if (IsEmf(head))
        return {PictureFormat::Emf, EmfExtent(head)};
    if (IsWmf(head))
        return {PictureFormat::Wmf, WmfExtent(head)};
    // Only text that may start an XML document is handed to expat, and XML whose root is not svg
    // falls through to None.
    if (MayBeXml(head)) {
        if (std::optional<PictureHeader> svg = ReadSvg(fd))
            return *svg;
    }
    return {};
}

bool HasPictureExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // The last dot counts, and a '/' after it means the dot belongs to a folder name: "a.b/img"
    // has no extension, while "Pictures/IMG.JPG" gives "jpg".
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    // Only ASCII capitals are lowered; a name ending in a dot yields an empty extension, which is
    // not listed.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::string_view kExtensions[] = {"png", "jpg",  "jpeg", "jpe", "gif", "bmp",
                                                       "tif", "tiff", "svg",  "svm", "wmf", "emf"};
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}
