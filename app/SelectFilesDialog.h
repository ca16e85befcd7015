// The selection dialog: presentations first, then the whole OpenDocument family.
// A name that is not UTF-8 can be typed as the window shows it ("caf\xE9.odp"):
// such a file is taken with its real bytes.
#pragma once

#include <QFileDialog>
#include <QStringList>

class SelectFilesDialog : public QFileDialog
{
    Q_OBJECT

public:
    static constexpr char kImpressFilter[] = "Impress File (*.odp)";
    static constexpr char kFamilyFilter[] = "OpenDocument files (*.odp *.odt *.ods *.odg *.otp *.ott *.ots *.otg)";

    explicit SelectFilesDialog(QWidget* parent);

    // The chosen files once the dialog was accepted, each with its real bytes.
    QStringList Files() const { return m_files; }

public slots:
    void accept() override;

private:
    QStringList m_files;
};

// Whether a path names a member of the OpenDocument family by its extension, in
// any case: .odp .odt .ods .odg .otp .ott .ots .otg.
bool IsFamilyFileName(const QString& path);
