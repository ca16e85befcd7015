// The About box: product name and version, the maker, the product line and three
// links over the background picture, closed with OK.
#pragma once

#include <QDialog>
#include <QImage>

class CHyperLink;
class CVeskTransparentStatic;
class QPushButton;

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kDialogId = 100;
    static constexpr int kBackgroundId = 327;
    static constexpr int kOkImageId = 359;
    enum ControlId
    {
        IdOk = 1,
        IdWebLink = 1000,
        IdSupportLink = 1001,
        IdSalesLink = 1002,
        IdVersion = 1003,
        IdCompany = 1004,
        IdProductLine = 1005
    };

    // The maker's addresses: fixed, and under example.org so that nothing real is reached.
    static const QString kMakerSite;
    static const QString kSupportMail;
    static const QString kSalesMail;
    static const QString kCompanyLine;

    explicit CAboutDlg(QWidget* owner = nullptr);

    CVeskTransparentStatic* Label(int id) const;
    CHyperLink* Link(int id) const;
    QPushButton* OkButton() const { return m_ok; }
    bool HasBackground() const { return !m_background.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();

    QImage m_background;
    CVeskTransparentStatic* m_labels[3] = {};
    CHyperLink* m_links[3] = {};
    QPushButton* m_ok = nullptr;
};
