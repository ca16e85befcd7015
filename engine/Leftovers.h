// What our programs leave in the private temporary folder when they are killed,
// and the sweep that both front ends start to remove it without making anyone wait.
#pragma once

#include "platform/BackgroundSweep.h"

#include <filesystem>
#include <string_view>

// The names of the command line's work roots and staging folders begin with it.
inline constexpr std::string_view kCommandLineFolderPrefix = "ImpTmp-cli-";
// The names of the temporary files of the private folder begin with it.
inline constexpr std::string_view kPrivateTemporaryPrefix = "OPC";

// Every kind of leftover beside the window's work root windowWorkRoot (the
// default one in the private folder, or a test's): the command line's locked
// folders, the locked temporary files, and the work roots a window set aside and
// did not finish deleting before it ended.
[[nodiscard]] platform::BackgroundSweep::Plan LeftoverSweepPlan(const std::filesystem::path& windowWorkRoot,
                                                                long minimumAgeSeconds = 10);
