// What the preview pane shows for a clicked row: the thumbnail of its work
// folder, else the first picture found depth first that can be decoded, else a
// notice; a row not repaired gets the notice that tells what to do.
#include "app/CPellamView.h"
#include "app/CPictureBox.h"
#include "controls/CVeskListCtrl.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <QString>

#include <filesystem>

namespace {

bool IsPictureName(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return false;
    const QString kind = QString::fromUtf16(name.data() + dot + 1, static_cast<qsizetype>(name.size() - dot - 1));
    for (const char* known : {"jpg", "bmp", "png", "gif", "emf", "jpeg"})
        if (kind.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ToQString(const std::filesystem::path& path)
{
    const std::u16string text = platform::FromPath(path);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void CPellamView::OnListItemSelect(int row)
{
    m_imageFound = false;
    if (row < 0)
        return;
    // Only a repaired file has pictures to show; any other row says why not: a
    // file not repaired yet asks for a repair, one a run could not repair (or a
    // stopped run left) says that it is not repaired.
    const int image = m_list->RowImage(row);
    if (image != RowImageRepaired) {
        ShowPreview(QString(), image == RowImagePlain ? 1 : 5);
        return;
    }
    const QString text = m_list->RowText(row);
    const std::filesystem::path& root = WorkRoot();
    if (root.empty() || platform::KindOf(root) != platform::PathKind::Folder) {
        ShowPreview(QString(), 5);
        return;
    }
    const std::u16string listed(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    const std::filesystem::path folder = WorkFolderOf(root, listed, row);
    const std::filesystem::path thumbnail = folder / "Thumbnails" / "thumbnail.png";
    if (platform::KindOf(thumbnail) == platform::PathKind::File && ShowsPicture(ToQString(thumbnail)))
        return;
    if (!FindFirstImage(ToQString(folder)))
        ShowPreview(QString(), 4);
    else
        m_imageFound = false;
}

// A picture that cannot be decoded is passed over, so the pane shows the next
// one or the notice that there is none, never a blank.
bool CPellamView::ShowsPicture(const QString& path)
{
    ShowPreview(path, kPreviewBlank);
    return !m_picture->Picture().isNull();
}

bool CPellamView::FindFirstImage(const QString& folder)
{
    try {
        const std::filesystem::path base = platform::ToPath(
            std::u16string(reinterpret_cast<const char16_t*>(folder.utf16()), static_cast<size_t>(folder.size())));
        std::error_code error;
        // In the file system's own order; links are never followed.
        for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
            if (m_imageFound)
                break;
            const std::filesystem::directory_entry& entry = *it;
            if (entry.is_symlink(error))
                continue;
            if (entry.is_directory(error)) {
                if (!m_imageFound)
                    FindFirstImage(ToQString(entry.path()));
                continue;
            }
            if (IsPictureName(platform::FromPath(entry.path().filename())) && ShowsPicture(ToQString(entry.path()))) {
                m_imageFound = true;
                break;
            }
        }
    } catch (...) {
        return false;
    }
    return m_imageFound;
}
