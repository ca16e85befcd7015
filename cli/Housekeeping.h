// The command line's housekeeping: what killed runs left in the private folder
// is removed on an idle-priority thread while the job runs, and for a moment
// after it at most; a very large leftover goes over several runs.
#pragma once

#include "platform/BackgroundSweep.h"

#include <filesystem>
#include <optional>
#include <string>

// Starts removing the leftovers of killed runs in privateFolder, beside the job.
void StartHousekeeping(platform::BackgroundSweep& sweep, const std::filesystem::path& privateFolder);

// Ends it once the job is done: it goes on for a fraction of a second more at
// most, not at all after a stop.
platform::SweepTally FinishHousekeeping(platform::BackgroundSweep& sweep, bool stopped);

// What --verbose says about it; nothing when no leftover was met.
std::optional<std::string> HousekeepingWords(const platform::SweepTally& tally,
                                             const std::filesystem::path& privateFolder);

// How old an unlocked temporary must be to count as left over. A test that
// kills a run sets it lower through the environment rather than wait; the
// default covers an owner that has created its temporary but not yet locked it.
long StaleAgeSeconds();
