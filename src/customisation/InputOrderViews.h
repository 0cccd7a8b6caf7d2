#pragma once
#include <QListWidget>
#include <QTableWidget>

#include <functional>

// The drag-and-drop views of the offline layout designer. Drags carry one text of the
// mime type "application/x-norvale-layout": "field:" + caption (field list),
// "cell:" + row + "," + column (input grid), "dict:" + field name (dictionary grid),
// "display:" + row (display list). Each view accepts what it can take and reports it
// through its callbacks; the window changes the data.
namespace InputOrderViews {

inline constexpr const char* MimeType = "application/x-norvale-layout";

// What a drop brought: the kind before the colon and the rest.
struct TDrag {
    QString Kind;
    QString Value;
};

class TFieldList : public QListWidget {
public:
    explicit TFieldList(QWidget* parent = nullptr);
    std::function<void(const TDrag&)> OnDrop;  // a grid cell dropped here (to empty it)
    std::function<void(const QString& caption)> OnPick;  // Enter / double click

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TInputGrid : public QTableWidget {
public:
    explicit TInputGrid(QWidget* parent = nullptr);
    std::function<void(const TDrag&, int row, int column)> OnDrop;
    std::function<void(int row, int column)> OnClear;  // Delete on a cell

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TDisplayList : public QListWidget {
public:
    explicit TDisplayList(QWidget* parent = nullptr);
    std::function<void(const TDrag&, int row)> OnDrop;  // row: drop position (count: at the end)
    std::function<void(int row)> OnRemove;              // Delete on an entry

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TDictionaryGrid : public QTableWidget {
public:
    explicit TDictionaryGrid(QWidget* parent = nullptr);
    std::function<void(const TDrag&)> OnDrop;  // a display entry dropped here (to hide it)
    std::function<void(int row)> OnShow;       // Insert key: the row's field joins the display list

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace InputOrderViews
