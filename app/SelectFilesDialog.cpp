// The selection dialog's filters and its reading of typed names.
#include "app/SelectFilesDialog.h"

#include "app/PathText.h"

#include <QLineEdit>

#include <filesystem>
#include <system_error>

namespace {

bool IsExistingFile(const QString& text)
{
    std::error_code error;
    return std::filesystem::is_regular_file(TextPath(text), error);
}

} // namespace

SelectFilesDialog::SelectFilesDialog(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Open"))
{
    setObjectName(QStringLiteral("SelectFilesDialog"));
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({QLatin1String(kImpressFilter), QLatin1String(kFamilyFilter)});
    setDefaultSuffix(QStringLiteral("odp"));
}

void SelectFilesDialog::accept()
{
    // Qt lists and checks only names that are UTF-8: a name typed in the
    // window's escaped form is looked for with its bytes. The dialog's own
    // checks and messages serve every other case.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text() : QString();
    if (!typed.isEmpty() && !typed.contains(QLatin1Char('"')) && UnescapeShownBytes(typed) != typed) {
        const QString path =
            UnescapeShownBytes(typed.startsWith(QLatin1Char('/')) ? typed : directory().filePath(typed));
        if (IsExistingFile(path)) {
            m_files = QStringList{path};
            QDialog::accept();
            return;
        }
    }
    m_files = selectedFiles();
    QFileDialog::accept();
}

bool IsFamilyFileName(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1);
    for (const char* member : {"odp", "odt", "ods", "odg", "otp", "ott", "ots", "otg"})
        if (extension.compare(QLatin1String(member), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
