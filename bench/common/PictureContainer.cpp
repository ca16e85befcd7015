// The damaged presentation of pictures: one page per picture in content.xml, a
// manifest that lists every part, the pictures stored, the directory wiped.
#include "bench/common/PictureContainer.h"

#include "bench/common/DamagedContainer.h"

#include <fstream>
#include <string>
#include <vector>

namespace deckmend_bench {

namespace {

// This is 200 MiB of picture bytes. The naming loop stops at the first picture that brings the
// total to it or past it.
constexpr std::uint64_t kPictureTotal = std::uint64_t{200} << 20;
// Sizes of photographs and screenshots, taken in turn.
constexpr std::size_t kPictureSizes[] = {9'000'000, 4'500'000, 2'000'000, 700'000, 150'000};

// content.xml, styles.xml and meta.xml all use these declarations, so each root declares the
// prefixes that ContentXml writes.
constexpr const char* kNamespaces = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                                    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                                    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

// stored selects method 0 over deflate. Brace initialisation that leaves it out gives false, so
// the XML parts are deflated.
struct Part
{
    std::string name;
    std::string data;
    bool stored = false;
};

// The CRC and uncompressed size always come from the uncompressed data; only the compressed size
// differs between the two methods.
void WriteEntry(std::ofstream& out, const Part& part)
{
    const auto size = static_cast<std::uint32_t>(part.data.size());
    if (part.stored) {
        out << LocalHeader(part.name, 0, Crc32(part.data), size, size) << part.data;
        return;
    }
    // Level 6 is zlib's usual balance of speed and ratio.
    const std::string packed = RawDeflate(part.data, 6);
    out << LocalHeader(part.name, 8, Crc32(part.data), static_cast<std::uint32_t>(packed.size()), size) << packed;
}

// A picture of the given size: its format's signature, then bytes that do not compress.
std::string Picture(std::size_t size, bool png, std::uint32_t& seed)
{
    // The explicit lengths make std::string take exactly those bytes. size must be at least the
    // signature's length, which every size in kPictureSizes is.
    const std::string signature = png ? std::string("\x89PNG\r\n\x1A\n", 8) : std::string("\xFF\xD8\xFF\xE0", 4);
    return signature + Incompressible(size - signature.size(), seed);
}

// Writes one page per picture name, numbered from 1. Each page holds an image frame linking the
// picture's path and a caption text box.
std::string ContentXml(const std::vector<std::string>& pictures)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content " +
                      std::string(kNamespaces) + " office:version=\"1.2\"><office:body><office:presentation>";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        xml += "<draw:page draw:name=\"page" + std::to_string(i + 1) +
               "\"><draw:frame svg:width=\"25cm\" svg:height=\"18cm\" svg:x=\"1cm\" svg:y=\"1cm\">"
               "<draw:image xlink:href=\"" +
               pictures[i] +
               "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
               "<draw:frame svg:width=\"20cm\" svg:height=\"2cm\" svg:x=\"2cm\" svg:y=\"19cm\"><draw:text-box>"
               "<text:p>Slide " +
               std::to_string(i + 1) + " of the picture presentation</text:p></draw:text-box></draw:frame></draw:page>";
    }
    return xml + "</office:presentation></office:body></office:document-content>";
}

std::string ManifestXml(const std::vector<Part>& parts)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                      "manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/>";
    // Every part but mimetype gets an entry. Its type is chosen by suffix: .xml gives text/xml,
    // .png gives image/png, and anything else (.jpg here) gives image/jpeg.
    for (const Part& part : parts) {
        if (part.name == "mimetype")
            continue;
        const bool png = part.name.ends_with(".png");
        const char* type = part.name.ends_with(".xml") ? "text/xml" : png ? "image/png" : "image/jpeg";
        xml += "<manifest:file-entry manifest:full-path=\"" + part.name + "\" manifest:media-type=\"" + type + "\"/>";
    }
    // The manifest is not in parts, so its own entry is added here, last.
    xml += "<manifest:file-entry manifest:full-path=\"META-INF/manifest.xml\" manifest:media-type=\"text/xml\"/>";
    return xml + "</manifest:manifest>";
}

} // namespace

void GeneratePictureContainer(const std::filesystem::path& path, std::uint64_t& pictureBytes, std::uint64_t& xmlBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint32_t seed = 4242;
    std::vector<Part> parts;
    std::vector<std::string> names;
    pictureBytes = 0;
    // One cycle of the five sizes is 16,350,000 bytes, and twelve cycles give 196,200,000. Adding
    // 9,000,000 and 4,500,000 reaches 209,700,000, still under 209,715,200, and 2,000,000 more
    // makes 211,700,000. That gives 63 pictures and that total.
    for (std::size_t i = 0; pictureBytes < kPictureTotal; ++i) {
        // Even indices are JPEG and odd are PNG: image0.jpg, image1.png, and so on.
        const bool png = i % 2 == 1;
        names.push_back("Pictures/image" + std::to_string(i) + (png ? ".png" : ".jpg"));
        pictureBytes += kPictureSizes[i % std::size(kPictureSizes)];
    }
    const std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles " +
                               std::string(kNamespaces) + " office:version=\"1.2\"/>";
    const std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta " +
                             std::string(kNamespaces) + " office:version=\"1.2\"/>";
    // mimetype goes first and stored, at index 0. The index test below relies on exactly four
    // parts preceding the pictures.
    parts.push_back({"mimetype", "application/vnd.oasis.opendocument.presentation", true});
    parts.push_back({"content.xml", ContentXml(names)});
    parts.push_back({"styles.xml", styles});
    parts.push_back({"meta.xml", meta});
    // Counts the uncompressed XML parts only; mimetype does not end in .xml and is left out.
    xmlBytes = 0;
    for (const Part& part : parts)
        xmlBytes += part.name.ends_with(".xml") ? part.data.size() : 0;
    // The pictures' parts only name them here; their bytes are made one at a time.
    for (const std::string& name : names)
        parts.push_back({name, "", true});
    // The manifest is built before any picture bytes exist, since it needs only the names.
    const std::string manifest = ManifestXml(parts);
    xmlBytes += manifest.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parts 0–3 already hold their data. From index 4 on, picture index i - 4 picks the same
        // name and the same cyclic size that were counted into pictureBytes.
        if (i >= 4) {
            const std::size_t picture = i - 4;
            parts[i].data =
                Picture(kPictureSizes[picture % std::size(kPictureSizes)], names[picture].ends_with(".png"), seed);
        }
        WriteEntry(out, parts[i]);
        // Swapping with an empty string releases the buffer, so at most one picture's bytes (up to
        // 9,000,000) are held at a time.
        std::string().swap(parts[i].data);
    }
    // The manifest is written last and deflated, since stored defaults to false.
    WriteEntry(out, {"META-INF/manifest.xml", manifest});
    // Where the central directory was: zeros.
    out << std::string(64 * 1024, '\0');
}

} // namespace deckmend_bench
