// Formatting an entry's DOS date and time as the entry table shows it.
#include "engine/EntryTime.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Indexes by month - 1, so month must be 1 to 12, which FormatEntryTime checks first.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// 0 is Sunday. Counts days from the civil date (proleptic Gregorian calendar).
int Weekday(int year, int month, int day)
{
    // Years start in March here, so the leap day falls last; January and February count with the
    // year before.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    // Day of that March-based year: mp 0 is March, and mp 11 is February, starting at day 337.
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468; // days since 1970-01-01, a Thursday
    // Adding 7 keeps dates before 1970 non-negative; adding 4 maps day 0, a Thursday, to 4.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

} // namespace

std::u16string FormatEntryTime(std::uint16_t dosDate, std::uint16_t dosTime)
{
    // DOS date bits: year since 1980 in 9-15, month in 5-8, day in 0-4; time: hour in 11-15,
    // minute in 5-10, seconds halved in 0-4.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    // Any impossible field, such as February 30, gives empty text.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 58)
        return {};
    // Hour 0 shows as 12 AM, and hour 13 as 1 PM.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s, %s %02d, %04d %02d:%02d:%02d %s ", kWeekdays[Weekday(year, month, day)],
                  kMonths[static_cast<std::size_t>(month - 1)], day, year, hour12, minute, second,
                  hour < 12 ? "AM" : "PM");
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out += static_cast<char16_t>(*p);
    return out;
}
