// The selection dialog's filters and its reading of typed names.
#include "app/SelectFilesDialog.h"

#include "app/PathText.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// So many are shown as links; the rest are counted, and may still be typed.
constexpr int kMostLinks = 12;
// A link longer than this shows its start and end; the whole name goes to the edit.
constexpr int kLongestLink = 60;

QString LinkText(const QString& shown)
{
    if (shown.size() <= kLongestLink)
        return shown;
    const int side = (kLongestLink - 1) / 2;
    return shown.left(side) + QChar(0x2026) + shown.right(side);
}

bool IsExistingFile(const QString& text)
{
    std::error_code error;
    return std::filesystem::is_regular_file(TextPath(text), error);
}

// The files of folder that the filter takes and whose names are not UTF-8.
QStringList NamesNotUtf8(const std::filesystem::path& folder, bool wholeFamily)
{
    QStringList names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (platform::IsUtf8(it->path().filename().native()))
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString name = PathText(it->path().filename());
        if (wholeFamily ? IsFamilyFileName(name) : name.endsWith(QLatin1String(".odp"), Qt::CaseInsensitive))
            names << name;
    }
    names.sort();
    return names;
}

// What the name edit holds: one name, or several in quotes.
QStringList TypedNames(const QString& typed)
{
    if (!typed.contains(QLatin1Char('"')))
        return {typed};
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QStringList names;
    for (const QRegularExpressionMatch& match : quoted.globalMatch(typed))
        names << match.captured(1);
    return names;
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

    m_unlisted = new QLabel(this);
    m_unlisted->setObjectName(QStringLiteral("unlistedNames"));
    // A reader hears the name, then the sentence and the names as plain text.
    m_unlisted->setAccessibleName(QStringLiteral("Files not listed"));
    m_unlisted->setWordWrap(true);
    // Wraps within the dialog's width; never widens it.
    m_unlisted->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_unlisted->setTextFormat(Qt::RichText);
    m_unlisted->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_unlisted->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_unlisted, grid->rowCount(), 0, 1, grid->columnCount());
    connect(m_unlisted, &QLabel::linkActivated, this, &SelectFilesDialog::TakeUnlistedName);
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(types, &QComboBox::currentIndexChanged, this, &SelectFilesDialog::FindUnlistedNames);
    FindUnlistedNames();

    // Room for the details, whose columns Qt makes too narrow for a size, a
    // type or a date: they are fitted to what each folder holds.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        resize(QSize(880, 520).boundedTo(screen->availableGeometry().size() * 9 / 10));
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = findChild<QFileSystemModel*>();
    // The folder shown changes by the user's steps and by setDirectory alike.
    if (model)
        connect(model, &QFileSystemModel::rootPathChanged, this, &SelectFilesDialog::FindUnlistedNames);
    if (details && model)
        connect(model, &QFileSystemModel::directoryLoaded, details, [details] {
            for (int column = 1; column < details->header()->count(); ++column)
                details->resizeColumnToContents(column);
        });
}

void SelectFilesDialog::FindUnlistedNames()
{
    const unsigned generation = ++m_generation;
    const std::filesystem::path folder = TextPath(directory().absolutePath());
    const bool wholeFamily = selectedNameFilter() == QLatin1String(kFamilyFilter);
    QPointer<SelectFilesDialog> self(this);
    // Qt's pool is waited for before the application ends, so qApp outlives the task.
    QThreadPool::globalInstance()->start([self, generation, folder, wholeFamily] {
        const QStringList names = NamesNotUtf8(folder, wholeFamily);
        QMetaObject::invokeMethod(qApp, [self, generation, names] {
            if (self)
                self->ShowUnlistedNames(generation, names);
        });
    });
}

void SelectFilesDialog::ShowUnlistedNames(unsigned generation, const QStringList& names)
{
    if (generation != m_generation)
        return;
    m_unlistedNames = names;
    m_unlisted->setVisible(!names.isEmpty());
    if (names.isEmpty())
        return;
    QStringList links;
    QStringList plain;
    for (int i = 0; i < names.size() && i < kMostLinks; ++i) {
        const QString shown = LinkText(ShownText(names[i]));
        links << QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::number(i), shown.toHtmlEscaped());
        plain << shown;
    }
    const QString lead =
        QStringLiteral("Not listed above, as their names are not UTF-8 (choose one, or type it as shown): ");
    const QString more =
        names.size() > kMostLinks ? QStringLiteral(" and %1 more").arg(names.size() - kMostLinks) : QString();
    m_unlisted->setText(lead + links.join(QLatin1String(", ")) + more);
    m_unlisted->setAccessibleDescription(lead + plain.join(QLatin1String(", ")) + more);
}

void SelectFilesDialog::TakeUnlistedName(const QString& link)
{
    bool ok = false;
    const int index = link.toInt(&ok);
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!ok || index < 0 || index >= m_unlistedNames.size() || !edit)
        return;
    edit->setText(ShownText(m_unlistedNames[index]));
    edit->setFocus();
}

void SelectFilesDialog::accept()
{
    // Qt lists and checks only names that are UTF-8: names typed in the
    // window's escaped form are looked for with their bytes. The dialog's own
    // checks and messages serve every other case.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QStringList typed = TypedNames(edit ? edit->text() : QString());
    const bool anyEscaped =
        std::any_of(typed.cbegin(), typed.cend(), [](const QString& name) { return UnescapeShownBytes(name) != name; });
    if (anyEscaped) {
        QStringList paths;
        for (const QString& name : typed) {
            const QString path =
                UnescapeShownBytes(name.startsWith(QLatin1Char('/')) ? name : directory().filePath(name));
            if (name.isEmpty() || !IsExistingFile(path)) {
                paths.clear();
                break;
            }
            paths << path;
        }
        if (!paths.isEmpty()) {
            m_files = paths;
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
