// Clearing the work area from the window: the preview lets go of its picture
// before the folders it may show are deleted.
#pragma once

#include "jobs/JobUi.h"

#include <filesystem>

// Blanks the preview (which releases any picture file), then clears the work root.
void ClearWorkArea(IJobUi& view, const std::filesystem::path& root);
