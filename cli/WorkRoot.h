// Where a terminal run works: the private temporary folder and the work root, locked for the whole run so that no
// other run can share it or take it for a leftover.
#pragma once

#include "cli/CliOptions.h"
#include "platform/FileHandle.h"

#include <atomic>
#include <filesystem>
#include <string>

// The private temporary folder (what killed runs left in it goes by the
// housekeeping, beside the job). False with error set when the folder cannot be
// had: nothing may then fall back to the current directory.
bool PreparePrivateFolder(std::filesystem::path& folder, std::string& error);

// The work root, locked: --work-dir's DIR (created when missing; it must be an
// empty folder that no other run holds), else a fresh folder of this run's own
// in the private folder. False with error set when it cannot be had.
bool TakeWorkRoot(const CliOptions& options, const std::filesystem::path& privateFolder, std::filesystem::path& root,
                  platform::FileHandle& lock, std::string& error);

// Takes the lock again once the start of the repair has cleared the work area
// (which removes the root folder itself): creates the root when missing and
// locks it. False with error set when another run got it meanwhile.
bool RelockWorkRoot(const std::filesystem::path& root, platform::FileHandle& lock, std::string& error);

// Removes this run's work root with everything below it, until that is done or
// overdue is set: what a stop cuts off is left, unlocked, to the housekeeping of
// later runs.
void ClearOwnWorkRoot(const std::filesystem::path& root, const std::atomic<bool>& overdue);
