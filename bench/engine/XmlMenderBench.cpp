// XML mender benchmark: a generated 12 MB content.xml of a text document, whole
// and with 10,000 faults of eight kinds spread through it, each parsed once by
// plain expat and mended; prints the times (best of five) and the mended parse's
// cost as a multiple of one plain expat parse of the whole part.
//
//   deckmend-bench-xml-mender [PART]           PART: a content.xml of your own to use as the whole part
//   deckmend-bench-xml-mender --faulty [PART]  writes the part with its faults to standard output instead

#include "engine/ExpatParser.h"
#include "engine/XmlMender.h"
#include "engine/XmlMenderCore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPartBytes = 12u << 20;
constexpr std::size_t kFaults = 10000;
constexpr int kRuns = 5;

const char* const kDeclarations =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\""
    " xmlns:officeooo=\"http://openoffice.org/2009/office\" office:version=\"1.3\"";

// Paragraphs, spans, a table and a picture now and then, as a writer lays out a long text.
std::string GeneratedContent()
{
    std::string part = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    part += kDeclarations;
    part += "><office:automatic-styles><style:style style:name=\"P1\" style:family=\"paragraph\">"
            "<style:text-properties fo:font-weight=\"bold\" officeooo:rsid=\"0012ab\"/></style:style>"
            "</office:automatic-styles><office:body><office:text>";
    for (std::size_t n = 0; part.size() < kPartBytes; ++n) {
        part += "<text:p text:style-name=\"P" + std::to_string(n % 7 + 1) +
                "\">Les caf\xC3\xA9s ferment t\xC3\xB4t; the quick brown fox jumps over the lazy dog &amp; "
                "<text:span text:style-name=\"T1\">rests</text:span> a while, number " +
                std::to_string(n) + ".</text:p>\n";
        if (n % 50 == 0)
            part += "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"float\" "
                    "office:value=\"3\"><text:p>3</text:p></table:table-cell></table:table-row></table:table>\n";
        if (n % 80 == 0)
            part += "<text:p><draw:frame draw:name=\"f\" svg:width=\"2cm\" svg:height=\"1cm\"><draw:image "
                    "xlink:href=\"Pictures/a.png\" loext:mime-type=\"image/png\"/></draw:frame></text:p>\n";
    }
    part += "</office:text></office:body></office:document-content>\n";
    return part;
}

// One fault at each of kFaults paragraphs spread evenly: eight kinds in turn,
// each one mend.
std::string WithFaults(const std::string& whole)
{
    std::vector<std::size_t> paragraphs;
    for (std::size_t at = whole.find("<text:p text:style-name=\""); at != std::string::npos;
         at = whole.find("<text:p text:style-name=\"", at + 1)) {
        if (whole[whole.find('>', at) - 1] != '/') // an empty paragraph has no text to hold a fault
            paragraphs.push_back(at);
    }
    if (paragraphs.size() < kFaults)
        return std::string();
    std::string part;
    part.reserve(whole.size() + kFaults * 16);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < kFaults; ++i) {
        const std::size_t at = paragraphs[i * paragraphs.size() / kFaults];
        const std::size_t text = whole.find('>', at) + 1;
        part.append(whole, copied, text - copied);
        copied = text;
        switch (i % 8) {
        case 0: part += "fish & chips "; break;
        case 1: part += "1 < 2 "; break;
        case 2: part += "pasted\x01 "; break;
        case 3: part += "caf\xE9 "; break;
        case 4: part += "a&nbsp;b "; break;
        case 5: part.insert(part.size() - 1, " text:style-name=\"P9\""); break; // a second style name
        case 6: part += "x</text:h> "; break;                                   // closes nothing
        case 7: part.erase(part.size() - 2, 1); break;                          // a value loses its quote
        }
    }
    part.append(whole, copied, std::string::npos);
    return part;
}

// The processor time of this thread: other programs on a shared machine do not count.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double BestOf(const std::function<void()>& run)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const double start = ThreadSeconds();
        run();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

bool PlainParse(const std::string& part)
{
    ExpatParserPtr parser = MakeExpatParser();
    return XML_Parse(parser.get(), part.data(), static_cast<int>(part.size()), XML_TRUE) == XML_STATUS_OK;
}

} // namespace

int main(int argc, char** argv)
{
    const bool writeFaulty = argc > 1 && std::string(argv[1]) == "--faulty";
    const int partArgument = writeFaulty ? 2 : 1;
    std::string whole;
    if (argc > partArgument) {
        std::ifstream in(argv[partArgument], std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        whole = GeneratedContent();
    }
    const std::string faulty = WithFaults(whole);
    if (!PlainParse(whole) || faulty.empty()) {
        std::fprintf(stderr, "the whole part must be well-formed and hold %zu paragraphs\n", kFaults);
        return 1;
    }
    if (writeFaulty) {
        std::fwrite(faulty.data(), 1, faulty.size(), stdout);
        return 0;
    }
    const XmlMendResult mended = MendXml(faulty);
    if (mended.status != XmlMendStatus::Mended) {
        std::fprintf(stderr, "the faulty part was not mended (%d)\n", static_cast<int>(mended.reason));
        return 1;
    }
    const double mb = static_cast<double>(whole.size()) / (1 << 20);
    const double plain = BestOf([&] { (void)PlainParse(whole); });
    const double check = BestOf([&] { (void)IsWellFormedXml(whole); });
    const double wholeMend = BestOf([&] { (void)MendXml(whole); });
    const double pass = BestOf([&] {
        std::vector<XmlMend> mends;
        XmlMenderCore core(faulty, mends);
        (void)core.Run();
    });
    const double validate = BestOf([&] { (void)PlainParse(mended.bytes); });
    const double faultyMend = BestOf([&] { (void)MendXml(faulty); });
    std::printf("part: %.1f MB; with faults: %zu mends\n", mb, mended.mends.size());
    std::printf("plain expat parse, whole part:       %7.1f ms  (%4.0f MB/s)\n", plain * 1e3, mb / plain);
    std::printf("check (namespaces, depth), whole:    %7.1f ms  (%.2f x plain)\n", check * 1e3, check / plain);
    std::printf("mend of the whole part:              %7.1f ms  (%.2f x plain)\n", wholeMend * 1e3, wholeMend / plain);
    std::printf("mend with %zu faults:               %7.1f ms  (%.2f x plain)\n", mended.mends.size(), faultyMend * 1e3,
                faultyMend / plain);
    std::printf("  of which the mender's pass:        %7.1f ms  (%.2f x plain)\n", pass * 1e3, pass / plain);
    std::printf("  and the check of what came out:    %7.1f ms  (%.2f x plain)\n", validate * 1e3, validate / plain);
    return 0;
}
