// The preview pane: a salvaged picture, or a notice telling the user what to do
// next. The view decides what it shows (ShowPreview).
#pragma once

#include <QImage>
#include <QLabel>

class CPictureBox : public QLabel
{
    Q_OBJECT

public:
    enum DrawMode
    {
        DrawTopLeft = 0,
        DrawCentred = 1,
        DrawStretched = 2,
    };

    explicit CPictureBox(QWidget* parent = nullptr);

    // Sets the notice code and releases the picture; then loads the file at path
    // when there is one. A pane without a readable picture is transparent.
    void LoadPicture(const QString& path, int noticeCode);
    void SetDrawMode(int mode) { m_drawMode = mode; }
    int DrawMode() const { return m_drawMode; }
    int NoticeCode() const { return m_noticeCode; }
    bool HasPicture() const { return m_hasImage; }
    bool IsTransparent() const { return m_transparent; }
    const QImage& Picture() const { return m_image; }
    // The file name of the picture last loaded, empty when none was.
    const QString& PictureName() const { return m_pictureName; }

    // The text of a notice code, empty for codes without one.
    static QString NoticeText(int code);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_noticeCode = 0;
    int m_drawMode = DrawCentred;
    bool m_hasImage = false; // a file was loaded, readable or not
    bool m_transparent = false;
    QImage m_image; // null when the file could not be decoded
    QString m_pictureName;
};

// Makes assistive technologies read the pane as CPictureBoxAccessible.cpp says.
void InstallPictureBoxAccessibility();
