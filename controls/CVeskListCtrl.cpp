// The file list: a QTableWidget set up as a report list with grid lines, full-row
// selection and row images, plus the row notices its owner previews by.
#include "controls/CVeskListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {
constexpr int kImageRole = Qt::UserRole + 1; // the row's image index
constexpr int kDataRole = Qt::UserRole;      // the row's item data
constexpr int kTextRole = Qt::UserRole + 2;  // the row's text as given, beside the shown one
} // namespace

CVeskListCtrl::CVeskListCtrl(QWidget* parent)
    : QTableWidget(parent)
{
    setColumnCount(1);
    setHorizontalHeaderLabels({QStringLiteral("File Name")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The one column spans the list, so a long path ends in an ellipsis where the
    // list ends and no header is drawn beyond the column.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setColumnWidth(0, 900);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(20, 20));
    setWordWrap(false);
    // A path too long for the list keeps its start and its file name.
    setTextElideMode(Qt::ElideMiddle);
    setMouseTracking(true);
    // A row selected by other means than the mouse or the keys (an assistive
    // technology's table or cell action) is told like a click; rows only
    // deselected, as removing them does, are not.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        if (!m_inInput && !selected.isEmpty())
            emit ListItemSelect(selected.indexes().front().row());
    });
}

void CVeskListCtrl::SetImageList(QVector<QIcon> images)
{
    m_images = std::move(images);
    for (int row = 0; row < rowCount(); ++row)
        if (QTableWidgetItem* cell = item(row, 0))
            SetRowImage(cell, cell->data(kImageRole).toInt());
}

void CVeskListCtrl::SetRowImage(QTableWidgetItem* cell, int image) const
{
    cell->setData(kImageRole, image);
    cell->setIcon(image >= 0 && image < m_images.size() ? m_images[image] : QIcon());
}

int CVeskListCtrl::AppendRow(const QString& text, int image, int itemData)
{
    const int row = rowCount();
    InsertRow(row, text, image, itemData);
    return row;
}

void CVeskListCtrl::InsertRow(int row, const QString& text, int image, int itemData)
{
    const QString shown = m_shown ? m_shown(text) : text;
    auto* cell = new QTableWidgetItem(shown);
    cell->setData(kTextRole, text);
    cell->setBackground(Qt::white); // the text background of every row
    cell->setToolTip(shown);        // the info tip is the cell's text
    cell->setData(kDataRole, itemData);
    SetRowImage(cell, image);
    insertRow(row);
    setItem(row, 0, cell);
}

QString CVeskListCtrl::RowText(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->data(kTextRole).toString() : QString();
}

int CVeskListCtrl::RowImage(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->data(kImageRole).toInt() : -1;
}

int CVeskListCtrl::RowData(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->data(kDataRole).toInt() : 0;
}

void CVeskListCtrl::SetRowData(int row, int itemData)
{
    if (QTableWidgetItem* cell = item(row, 0))
        cell->setData(kDataRole, itemData);
}

int CVeskListCtrl::SelectionMark() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CVeskListCtrl::SetBackgroundPicture(const QImage& picture)
{
    QPalette palette = viewport()->palette();
    palette.setBrush(QPalette::Base, picture.isNull() ? QBrush(Qt::white) : QBrush(QPixmap::fromImage(picture)));
    viewport()->setPalette(palette);
    viewport()->update();
}

bool CVeskListCtrl::viewportEvent(QEvent* event)
{
    const QScopedValueRollback input(m_inInput, true);
    return QTableWidget::viewportEvent(event);
}

void CVeskListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return; // over no item the move gets no default processing
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty())
        emit CellStatusText(text);
    QTableWidget::mouseMoveEvent(event);
}

void CVeskListCtrl::mousePressEvent(QMouseEvent* event)
{
    QTableWidget::mousePressEvent(event); // the selection follows the click first
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit ListItemSelect(index.row());
}

void CVeskListCtrl::SendSelectionMark()
{
    const int mark = SelectionMark();
    if (mark != -1)
        emit ListItemSelect(mark);
}

void CVeskListCtrl::keyPressEvent(QKeyEvent* event)
{
    {
        const QScopedValueRollback input(m_inInput, true);
        QTableWidget::keyPressEvent(event);
    }
    SendSelectionMark();
}

void CVeskListCtrl::keyReleaseEvent(QKeyEvent* event)
{
    {
        const QScopedValueRollback input(m_inInput, true);
        QTableWidget::keyReleaseEvent(event);
    }
    SendSelectionMark();
}
