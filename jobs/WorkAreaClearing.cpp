// The work area cleared with the preview blank first.
#include "jobs/WorkAreaClearing.h"

#include "engine/WorkArea.h"

void ClearWorkArea(IJobUi& view, const std::filesystem::path& root)
{
    view.SetPreviewState(kPreviewBlank);
    ClearWorkRoot(root);
}
