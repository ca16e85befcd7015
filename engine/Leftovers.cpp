// The kinds of leftovers of the private temporary folder.
#include "engine/Leftovers.h"

#include "engine/WorkArea.h"

platform::BackgroundSweep::Plan LeftoverSweepPlan(const std::filesystem::path& windowWorkRoot, long minimumAgeSeconds)
{
    using Owner = platform::LeftoverKind::Owner;
    platform::BackgroundSweep::Plan plan;
    // The sweep looks in the folder that holds the window's work root, since every leftover kind
    // lies beside that root.
    plan.folder = windowWorkRoot.parent_path();
    // The set-aside prefix is derived from windowWorkRoot itself, and only that kind is tied to a
    // process rather than a lock.
    plan.kinds = {{std::string(kCommandLineFolderPrefix), Owner::Lock},
                  {std::string(kPrivateTemporaryPrefix), Owner::Lock},
                  {SetAsidePrefix(windowWorkRoot), Owner::Process}};
    plan.minimumAgeSeconds = minimumAgeSeconds;
    return plan;
}
