// The file list of the main view: a one-column report list that mirrors the text
// of the cell under the mouse, offers it as an info tip, paints its rows on white
// and tells its owner which row the user clicked or moved to with a key.
#pragma once

#include <QIcon>
#include <QImage>
#include <QTableWidget>
#include <QVector>

#include <functional>

// The list's notice to its owner: the user picked a row (the item index).
constexpr int WM_LIST_ITEM_SELECT = 0x0400 + 151;

class CVeskListCtrl : public QTableWidget
{
    Q_OBJECT

public:
    explicit CVeskListCtrl(QWidget* parent = nullptr);

    // The small images rows refer to by index; a missing index shows no image.
    void SetImageList(QVector<QIcon> images);

    // How a row's text is shown and offered as its tip; RowText gives the text as
    // it was given. Rows made before keep their look.
    void SetTextShown(std::function<QString(const QString&)> shown) { m_shown = std::move(shown); }

    // Rows: text, image index and item data (the repaired mark).
    int AppendRow(const QString& text, int image, int itemData);
    void InsertRow(int row, const QString& text, int image, int itemData);
    QString RowText(int row) const;
    int RowImage(int row) const;
    int RowData(int row) const;
    void SetRowData(int row, int itemData);

    // The selection mark: the row the keyboard stands on, -1 when there is none.
    int SelectionMark() const;

    // The tiled background picture shown below and behind the rows.
    void SetBackgroundPicture(const QImage& picture);

signals:
    // WM_LIST_ITEM_SELECT: the user clicked a row or moved the selection with a key,
    // or an assistive technology selected it.
    void ListItemSelect(int row);
    // The text of the cell under the mouse, for the frame's status pane.
    void CellStatusText(const QString& text);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void SetRowImage(QTableWidgetItem* item, int image) const;
    void SendSelectionMark();

    QVector<QIcon> m_images;
    std::function<QString(const QString&)> m_shown;
    bool m_inInput = false; // inside a mouse or key event, which sends its own notice
};
