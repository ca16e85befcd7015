// The damaged container the benchmarks repair: half stored incompressible data,
// half deflated presentation-like text, the central directory wiped.
#include "bench/common/DamagedContainer.h"

#include <fstream>
#include <zlib.h>

namespace deckmend_bench {

namespace {

// 2 << 20 is 2 MiB per stored entry. storedBytes therefore reaches kHalf after exactly 50 entries
// (50 × 2 MiB = 100 MiB), with no overshoot.
constexpr std::size_t kStoredEntry = 2 << 20; // a "picture"
// Each text entry is 6 MiB before deflating. How many are written depends on how well they
// deflate, because the loop counts their packed bytes against kHalf.
constexpr std::size_t kTextEntry = 6 << 20;   // an XML-like part before compression
constexpr std::uint64_t kHalf = 100ull << 20; // bytes of each kind in the container

} // namespace

// Writes the low 16 bits of v little-endian, low byte first, and drops any higher bits.
static void Put16(std::string& o, unsigned v)
{
    o += char(v & 0xFF);
    o += char((v >> 8) & 0xFF);
}
// The low half goes first, so all four bytes go out least significant first; e.g. 0x12345678
// becomes 78 56 34 12.
static void Put32(std::string& o, std::uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

// Fields follow the ZIP local file header order: signature, version needed, flags, method, time,
// date, CRC-32, compressed size c, uncompressed size u, name length, extra length, then the name.
// Method 0 is stored and 8 is deflated. The name's length goes into a 16-bit field.
std::string LocalHeader(const std::string& name, unsigned method, std::uint32_t crc, std::uint32_t c, std::uint32_t u)
{
    std::string h = "PK\x03\x04";
    Put16(h, 20);
    Put16(h, 0);
    Put16(h, method);
    Put16(h, 0x7D86);
    Put16(h, 0x3D70);
    Put32(h, crc);
    Put32(h, c);
    Put32(h, u);
    Put16(h, static_cast<unsigned>(name.size()));
    // The extra field length is zero, so the entry's data begins right after the name.
    Put16(h, 0);
    return h + name;
}

// zlib's crc32 with a zero start value gives the standard CRC-32 of the whole string. Callers pass
// the uncompressed bytes, which is what the header's CRC field covers.
std::uint32_t Crc32(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string& data, int level)
{
    z_stream zs{};
    // Negative window bits (-15) make zlib emit a raw DEFLATE stream with no zlib header or
    // Adler-32 trailer, the form that ZIP method 8 holds.
    deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that one deflate call with Z_FINISH can finish the whole
    // input, so no loop over output chunks is needed.
    std::string packed(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    // Trims the buffer down to the bytes deflate actually produced.
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    return packed;
}

// This is xorshift32 with shifts 13, 17 and 5, and each byte is the top 8 bits of the next state.
// x advances in place, so consecutive calls continue one sequence and a given seed always yields
// the same bytes. A zero state stays zero, so x must start nonzero.
std::string Incompressible(std::size_t size, std::uint32_t& x)
{
    std::string s(size, '\0');
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Presentation-like XML: frames with measurements and styled paragraphs of words
// from a vocabulary of a few thousand, which deflates much as real content does.
static std::string Text(std::size_t size, std::uint32_t& x)
{
    static const char* const kSyllables[] = {"ha", "bo", "ur", "fe", "st", "iv", "al", "la", "nt", "er", "qu", "ay",
                                             "mu", "si", "ce", "ve", "ni", "ng", "cr", "ow", "ti", "de", "sa", "il"};
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    auto word = [&] {
        const std::uint32_t w = next() % 3000; // one of 3000 words, spelt the same each time
        std::string text;
        // The number of syllables is 1 + w % 4, and they are read from w's base-24 digits. For
        // example, w = 50 gives 3 syllables: 50 % 24 = 2 ("ur"), 2 % 24 = 2 ("ur"), 0 ("ha"),
        // spelling "ururha".
        for (std::uint32_t k = w, n = 1 + w % 4; n > 0; --n, k /= 24)
            text += kSyllables[k % 24];
        return text;
    };
    auto measure = [&](unsigned range) {
        // The fraction is not zero-padded, so whole part 12 and fraction 7 print as "12.7cm".
        return std::to_string(next() % range) + "." + std::to_string(next() % 1000) + "cm";
    };
    std::string s;
    s.reserve(size + 512);
    // The loop appends whole pieces only, so the last one can run past size.
    while (s.size() < size) {
        // Of the ten values, 0–4 open a frame (half the pieces), 5–7 write a styled paragraph and
        // 8–9 close a frame.
        const std::uint32_t r = next() % 10;
        if (r < 5) {
            s += "<draw:frame draw:style-name=\"gr" + std::to_string(next() % 40) +
                 "\" draw:layer=\"layout\" svg:width=\"" + measure(25) + "\" svg:height=\"" + measure(18) +
                 "\" svg:x=\"" + measure(25) + "\" svg:y=\"" + measure(18) + "\"><draw:text-box>";
        } else if (r < 8) {
            s += "<text:p text:style-name=\"P" + std::to_string(next() % 60) + "\"><text:span text:style-name=\"T" +
                 std::to_string(next() % 30) + "\">";
            // Each paragraph holds 2 to 12 words, separated by single spaces, with none after the
            // last.
            for (std::uint32_t n = 2 + next() % 11; n > 0; --n)
                s += word() + (n > 1 ? " " : "");
            s += "</text:span></text:p>";
        } else {
            s += "</draw:text-box></draw:frame>\n";
        }
    }
    // Cuts the overshoot so that the result is exactly size bytes; it may end in the middle of a
    // tag.
    s.resize(size);
    return s;
}

// Writes the damaged container; returns the bytes of stored and of deflated entries.
void GenerateDamagedContainer(const std::filesystem::path& path, std::uint64_t& storedBytes, std::uint64_t& textBytes,
                              bool presentationParts)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (presentationParts) {
        // Stored, so the headers carry their sizes: a presentation's own parts first.
        const std::string mimetype = "application/vnd.oasis.opendocument.presentation";
        const std::string content =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.2\">"
            "<office:body><office:presentation><draw:page draw:name=\"page1\"/></office:presentation></office:body>"
            "</office:document-content>";
        // Both parts are written with method 0, the CRC taken over the data and equal compressed
        // and uncompressed sizes.
        for (const auto& [name, data] :
             {std::pair{std::string("mimetype"), mimetype}, std::pair{std::string("content.xml"), content}}) {
            out << LocalHeader(name, 0, Crc32(data), static_cast<std::uint32_t>(data.size()),
                               static_cast<std::uint32_t>(data.size()))
                << data;
        }
    }
    // One seed threads through both generators in turn. Each entry's content therefore depends on
    // everything generated before it, and the file is the same on every run.
    std::uint32_t seed = 12345;
    storedBytes = textBytes = 0;
    // This is kept apart from textBytes because the loop ends on packed bytes, while textBytes
    // reports the text's size before deflating.
    std::uint64_t deflatedBytes = 0;
    int n = 0;
    // Each pass adds one entry of each kind still under kHalf. Once one kind is done, the other
    // continues alone.
    while (storedBytes < kHalf || deflatedBytes < kHalf) {
        if (storedBytes < kHalf) {
            const std::string data = Incompressible(kStoredEntry, seed);
            // Both entries of a pass share the number n, e.g. Pictures/p0.png and part0.xml.
            out << LocalHeader("Pictures/p" + std::to_string(n) + ".png", 0, Crc32(data), kStoredEntry, kStoredEntry)
                << data;
            storedBytes += data.size();
        }
        if (deflatedBytes < kHalf) {
            const std::string text = Text(kTextEntry, seed);
            // Level 1 is zlib's fastest compression level.
            const std::string packed = RawDeflate(text, 1);
            out << LocalHeader("part" + std::to_string(n) + ".xml", 8, Crc32(text),
                               static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(text.size()))
                << packed;
            deflatedBytes += packed.size();
            textBytes += text.size();
        }
        ++n;
    }
    // Where the central directory was: zeros.
    out << std::string(64 * 1024, '\0');
}

} // namespace deckmend_bench
