// The selection dialog: presentations first, then the whole OpenDocument family.
// Qt's file view cannot list a name that is not UTF-8; the dialog names such
// files of the folder shown in a row of their own, as links that fill the name
// edit. A name typed as the window shows it ("caf\xE9.odp"), alone or in a
// quoted list, is taken with its real bytes.
#pragma once

#include <QFileDialog>
#include <QStringList>

class QLabel;

class SelectFilesDialog : public QFileDialog
{
    Q_OBJECT

public:
    static constexpr char kImpressFilter[] = "Impress File (*.odp)";
    static constexpr char kFamilyFilter[] = "OpenDocument files (*.odp *.odt *.ods *.odg *.otp *.ott *.ots *.otg)";

    explicit SelectFilesDialog(QWidget* parent);

    // The chosen files once the dialog was accepted, each with its real bytes.
    QStringList Files() const { return m_files; }

    // The row naming the files Qt's view leaves out (hidden when there are none).
    QLabel* UnlistedRow() const { return m_unlisted; }

public slots:
    void accept() override;

private:
    // Reads the folder on a pooled thread (a slow folder must not stop the
    // window) and shows what it found, unless another folder was entered since.
    void FindUnlistedNames();
    void ShowUnlistedNames(unsigned generation, const QStringList& names);
    void TakeUnlistedName(const QString& link);

    QStringList m_files;
    QLabel* m_unlisted = nullptr;
    QStringList m_unlistedNames;
    unsigned m_generation = 0;
};

// Whether a path names a member of the OpenDocument family by its extension, in
// any case: .odp .odt .ods .odg .otp .ott .ots .otg.
bool IsFamilyFileName(const QString& path);
