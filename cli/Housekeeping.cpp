// Starting and ending the sweep of leftovers, and telling it.
#include "cli/Housekeeping.h"

#include "cli/Display.h"
#include "engine/Leftovers.h"
#include "engine/WorkArea.h"

#include <cstdlib>

namespace {

// What a run may add after its job for the leftovers of others: too short to
// notice, long enough to remove some tens of thousands of files.
constexpr std::chrono::milliseconds kAfterTheJob{300};

long EnvironmentNumber(const char* name, long fallback, long most)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value >= 0 && value < most) ? value : fallback;
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

long StaleAgeSeconds()
{
    return EnvironmentNumber("DECKMEND_TEST_STALE_AGE", 10, 10);
}

void StartHousekeeping(platform::BackgroundSweep& sweep, const std::filesystem::path& privateFolder)
{
    sweep.Start(LeftoverSweepPlan(privateFolder / std::string(kDefaultWorkRootName), StaleAgeSeconds()));
}

platform::SweepTally FinishHousekeeping(platform::BackgroundSweep& sweep, bool stopped)
{
    // A test sets the time after the job lower, to see a leftover go over several runs.
    const std::chrono::milliseconds after(
        EnvironmentNumber("DECKMEND_TEST_SWEEP_AFTER_MS", kAfterTheJob.count(), kAfterTheJob.count()));
    return sweep.Finish(stopped ? std::chrono::milliseconds(0) : after);
}

std::optional<std::string> HousekeepingWords(const platform::SweepTally& tally,
                                             const std::filesystem::path& privateFolder)
{
    if (tally.cleared == 0 && tally.left == 0 && tally.entries == 0)
        return std::nullopt;
    const std::string where = ShownName(privateFolder.native());
    std::string words = "cleared what killed runs left in " + where + ": " +
                        Count(tally.cleared, "leftover", "leftovers") + " whole, " +
                        Count(tally.entries, "file or folder", "files and folders") + " in all";
    if (tally.left > 0)
        words += "; " + Count(tally.left, "leftover goes", "leftovers go") + " in later runs";
    return words;
}
