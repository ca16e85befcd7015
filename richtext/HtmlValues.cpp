// Readers of markup values: sizes, colours, weights, alignments, borders and effects.
#include "richtext/HtmlValues.h"

#include "richtext/HtmlColors.h"

#include <array>
#include <climits>
#include <cstdint>

namespace {

// Digit accumulation saturates here, at the largest 32-bit unsigned value.
constexpr std::uint32_t kNumberLimit = 0xFFFFFFFFu;
// Only the low 24 bits of a numeric colour are kept.
constexpr ColorRef kColorMask = 0x00FFFFFFu;
// The HTML sizes 1 to 7, in order.
constexpr std::array<int, 7> kHtmlFontSizes = {8, 10, 12, 14, 18, 24, 36};

struct EffectName
{
    QStringView m_name;
    int m_effect;
};

// Names are compared exactly and case-sensitively; a name not in the table falls back to a number.
constexpr std::array<EffectName, 17> kEffectNames = {{
    {u"transparent", kNoEffect},
    {u"solid", 0},
    {u"hgradient", 1},
    {u"vgradient", 2},
    {u"hcgradient", 3},
    {u"vcgradient", 4},
    {u"3hgradient", 5},
    {u"3vgradient", 6},
    {u"noise", 7},
    {u"diagshade", 8},
    {u"hshade", 9},
    {u"vshade", 10},
    {u"hbump", 11},
    {u"vbump", 12},
    {u"softbump", 13},
    {u"hardbump", 14},
    {u"metal", 15},
}};

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Accumulates digits of the base from pos on; the value saturates.
std::uint32_t ReadDigits(QStringView text, qsizetype pos, int base, qsizetype* end = nullptr)
{
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > kNumberLimit)
            value = kNumberLimit;
    }
    if (end != nullptr)
        *end = pos;
    return static_cast<std::uint32_t>(value);
}

// The leading decimal digits; false when there are none.
bool ReadLeadingDecimal(QStringView text, std::uint32_t& value)
{
    qsizetype end = 0;
    value = ReadDigits(text, 0, 10, &end);
    // "12px" gives 12 and true, while "px" gives false.
    return end > 0;
}

int Saturate(std::int64_t value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::int64_t Multiply(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    // On overflow, the result saturates to the 64-bit limit whose sign follows the operands.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return product;
}

// a / b rounded half away from zero, b > 0.
std::int64_t RoundedDivide(std::int64_t a, std::int64_t b)
{
    // 250/100 gives 3, because the remainder of 50 doubled reaches 100. -250/100 gives -3.
    if (a >= 0)
        return (a / b) + ((a % b) * 2 >= b ? 1 : 0);
    return -RoundedDivide(-a, b);
}

int Percent(int current, std::int64_t percent)
{
    // 50% of 13 is 650/100, which is 6.5 and rounds to 7.
    return Saturate(RoundedDivide(Multiply(current, percent), 100));
}

QStringView WithoutSign(QStringView text)
{
    // One leading sign is removed and then ignored, so "-5px" reads as 5.
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        return text.sliced(1);
    return text;
}

// A number followed by one of the two-letter units; false for any other text.
bool TryReadUnit(QStringView text, const HtmlValueContext& context, int& value)
{
    if (text.size() < 2)
        return false;
    // The unit is the last two characters and the number is the leading whole number, so "12.5pt"
    // reads as 12.
    const QStringView unit = text.last(2);
    std::int64_t perUnit = 0;
    std::int64_t divisor = 1;
    if (unit == u"px") {
        perUnit = 1;
    } else if (unit == u"ex") {
        perUnit = context.m_fontXHeight;
    } else if (unit == u"em") {
        perUnit = context.m_fontHeight;
    } else if (unit == u"in") {
        perUnit = context.m_dpi;
    } else if (unit == u"cm") {
        perUnit = Multiply(context.m_dpi, 100); // dpi / 2.54, kept exact in integers
        divisor = 254;
    } else if (unit == u"mm") {
        perUnit = Multiply(context.m_dpi, 10);
        divisor = 254;
    } else if (unit == u"pt") {
        perUnit = context.m_dpi;
        divisor = 72;
    } else if (unit == u"pc") {
        perUnit = context.m_dpi;
        divisor = 6;
    } else {
        return false;
    }
    std::uint32_t number = 0;
    if (!ReadLeadingDecimal(text, number))
        return false;
    // The division truncates: 12pt at 96 dpi is 12*96/72 = 16, and 2cm at 96 dpi is 19200/254,
    // which becomes 75.
    value = Saturate(Multiply(number, perUnit) / divisor);
    return true;
}

} // namespace

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    // Letters count in either case, and a digit at or above the base is rejected: '9' in base 8
    // gives -1.
    return digit < base ? digit : -1;
}

bool ReadCNumber(QStringView text, std::uint32_t& value)
{
    if (text.isEmpty() || !IsAsciiDigit(text[0]))
        return false;
    // The number follows C literal rules: a leading "0" means octal, so "08" reads as 0, and "0x"
    // followed by a hex digit means hexadecimal.
    if (text[0] != u'0') {
        value = ReadDigits(text, 0, 10);
    } else if (text.size() > 2 && (text[1] == u'x' || text[1] == u'X') && DigitValue(text[2], 16) >= 0) {
        value = ReadDigits(text, 2, 16);
    } else {
        value = ReadDigits(text, 1, 8); // "0x" without digits reads as 0, like "0"
    }
    return true;
}

bool TryReadSizeValue(QStringView text, int current, const HtmlValueContext& context, SizeKind kind, int& value)
{
    if (text.isEmpty())
        return false;
    // A percentage, read without its sign, is taken of the current value: "150%" of 10 gives 15.
    if (text.endsWith(u'%')) {
        std::uint32_t percent = 0;
        if (!ReadLeadingDecimal(WithoutSign(text.chopped(1)), percent))
            return false;
        value = Percent(current, percent);
        return true;
    }
    // Units are tried before a plain number, so "12px" never reaches ReadCNumber.
    const QStringView bare = WithoutSign(text);
    if (TryReadUnit(bare, context, value))
        return true;
    std::uint32_t number = 0;
    if (!ReadCNumber(bare, number))
        return false;
    // With HTML sizes, 1 to 7 index the table, so "3" gives 12. Any other number, such as "0" or
    // "8", is taken as pixels.
    if (kind == SizeKind::HtmlSizes && number >= 1 && number <= kHtmlFontSizes.size())
        value = kHtmlFontSizes[number - 1];
    else
        value = Saturate(number);
    return true;
}

int ReadSizeValue(QStringView text, int current, const HtmlValueContext& context, SizeKind kind)
{
    // When the text cannot be read, the current value is kept.
    int value = current;
    (void)TryReadSizeValue(text, current, context, kind, value);
    return value;
}

SizeOrPercent ReadSizeOrPercent(QStringView text, SizeOrPercent current, const HtmlValueContext& context)
{
    std::uint32_t percent = 0;
    if (text.endsWith(u'%')) {
        // A percentage is kept unresolved, with its flag set: "50%" gives {50, true}, while "20px"
        // gives {20, false}.
        if (ReadLeadingDecimal(WithoutSign(text.chopped(1)), percent))
            return {Saturate(percent), true};
        return current;
    }
    int pixels = 0;
    if (TryReadSizeValue(text, current.m_percent ? 0 : current.m_value, context, SizeKind::Pixels, pixels))
        return {pixels, false};
    return current;
}

ColorRef ReadColorValue(QStringView text, ColorRef current, const HtmlValueContext& context)
{
    // With colours off, every text gives the disabled colour, even an empty one.
    if (!context.m_colorsEnabled)
        return context.m_disabledColor;
    if (text.isEmpty())
        return current;
    if (text[0] == u'#') {
        // Only the exact form "#rrggbb" is read; any other length keeps the current colour.
        if (text.size() != 7)
            return current;
        int channels[3] = {};
        for (int i = 0; i < 3; ++i) {
            const int high = DigitValue(text[1 + 2 * i], 16);
            const int low = DigitValue(text[2 + 2 * i], 16);
            if (high < 0 || low < 0)
                return current;
            channels[i] = high * 16 + low;
        }
        return MakeColorRef(channels[0], channels[1], channels[2]);
    }
    std::uint32_t number = 0;
    // A leading digit makes the text a number, so a name is looked up only when the text starts
    // with something else. 0x1FF0000 reads as 0xFF0000.
    if (ReadCNumber(text, number))
        return number & kColorMask; // the top byte of a colour value is always 0
    if (context.m_colors != nullptr) {
        if (const auto named = context.m_colors->Find(text))
            return *named;
    }
    return current;
}

int ReadWeightValue(QStringView text)
{
    // The keywords give fixed weights, not weights relative to the current one.
    if (text.isEmpty() || text == u"normal")
        return 400;
    if (text == u"bold")
        return 700;
    if (text == u"bolder")
        return 900;
    if (text == u"lighter")
        return 100;
    std::uint32_t weight = 0;
    (void)ReadLeadingDecimal(text, weight);
    return Saturate(weight);
}

bool ReadFontStyle(QStringView text, bool currentItalic)
{
    if (text.isEmpty() || text == u"normal")
        return false;
    if (text == u"italic" || text == u"oblique")
        return true;
    // An unknown word keeps the current setting.
    return currentItalic;
}

HorizontalAlign ReadHorizontalAlign(QStringView text, HorizontalAlign current)
{
    // An empty text resets to left, while a word not handled here keeps the current alignment.
    if (text.isEmpty() || text == u"left")
        return kAlignLeft;
    if (text == u"center")
        return kAlignCenter;
    if (text == u"right")
        return kAlignRight;
    return current;
}

VerticalAlign ReadVerticalAlign(QStringView text, VerticalAlign current)
{
    if (text.isEmpty() || text == u"baseline")
        return kAlignBaseline;
    if (text == u"middle" || text == u"vcenter")
        return kAlignMiddle;
    if (text == u"top")
        return kAlignTop;
    if (text == u"bottom")
        return kAlignBottom;
    return current;
}

TextTransform ReadTextTransform(QStringView text, TextTransform current)
{
    if (text.isEmpty() || text == u"none")
        return kTransformNone;
    if (text == u"uppercase")
        return kTransformUpper;
    if (text == u"lowercase")
        return kTransformLower;
    if (text == u"capitalize")
        return kTransformCapitalize;
    return current;
}

void ApplyTextDecoration(QStringView text, TextStyle& style)
{
    qsizetype pos = 0;
    // Words are split at spaces and commas, and empty words are skipped. Each word adds to the
    // current decorations, and "none" clears them, so "underline none" ends with none.
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u' ' && text[end] != u',')
            ++end;
        const QStringView word = text.sliced(pos, end - pos);
        if (word == u"none") {
            style.m_underline = false;
            style.m_strikeOut = false;
            style.m_overline = false;
        } else if (word == u"underline") {
            style.m_underline = true;
        } else if (word == u"line-through") {
            style.m_strikeOut = true;
        } else if (word == u"overline") {
            style.m_overline = true;
        }
        pos = end + 1;
    }
}

int ReadBorderWidth(QStringView text, int current, const HtmlValueContext& context)
{
    // The keywords are relative to the current width: thin turns 4 into 3, and thick turns 4 into
    // 5.
    if (text == u"thin")
        return Percent(current, 75);
    if (text == u"thick")
        return Percent(current, 125);
    if (text == u"medium")
        return current;
    return ReadSizeValue(text, current, context);
}

BorderStyle ReadBorderStyle(QStringView text, BorderStyle current)
{
    if (text.isEmpty() || text == u"none")
        return kBorderNone;
    if (text == u"solid")
        return kBorderSolid;
    if (text == u"dashed")
        return kBorderDashed;
    if (text == u"dotted")
        return kBorderDotted;
    if (text == u"double")
        return kBorderDouble;
    return current;
}

int ReadEffectValue(QStringView text, int current, const HtmlValueContext& context)
{
    // A name from the table is tried first; otherwise the text is read as a size.
    for (const EffectName& effect : kEffectNames) {
        if (effect.m_name == text)
            return effect.m_effect;
    }
    return ReadSizeValue(text, current, context);
}

void ApplyBorderWidth(QStringView text, TextStyle& style, const HtmlValueContext& context)
{
    // Width and style are kept consistent: a zero width turns the border off, and a nonzero width
    // turns an absent border into a solid one.
    style.m_borderWidth = ReadBorderWidth(text, style.m_borderWidth, context);
    if (style.m_borderWidth == 0)
        style.m_borderStyle = kBorderNone;
    else if (style.m_borderStyle == kBorderNone)
        style.m_borderStyle = kBorderSolid;
}

void ApplyBorderStyle(QStringView text, TextStyle& style)
{
    style.m_borderStyle = ReadBorderStyle(text, style.m_borderStyle);
    // "none" itself needs no width; any drawn style needs at least one pixel.
    if (style.m_borderStyle != kBorderNone && style.m_borderWidth == 0)
        style.m_borderWidth = 1;
}

void ApplyBackgroundColor(QStringView text, TextStyle& style, const HtmlValueContext& context)
{
    // "transparent" or disabled colours make the background transparent and leave the colour
    // untouched. Any other text makes it opaque, even when the colour cannot be read and the old
    // one stays.
    if (text == u"transparent" || !context.m_colorsEnabled) {
        style.m_bgMode = kBackgroundTransparent;
        return;
    }
    style.m_bgMode = kBackgroundOpaque;
    style.m_bgColor = ReadColorValue(text, style.m_bgColor, context);
}
