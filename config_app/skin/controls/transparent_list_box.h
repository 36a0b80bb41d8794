// A list that lets the picture behind it show through, draws marks on macro event rows and edits
// a row in place. Owners: the macro manager's two lists, the profile list.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include "config_app/skin/controls/control_logic.h"

namespace qv519 {

// The in-place editor. Enter ends the edit keeping the text, Esc drops it, and losing the focus
// keeps it. It takes both keys for itself, so neither reaches the dialog around the list.
class CEditHelper : public QLineEdit {
    Q_OBJECT

  public:
    explicit CEditHelper(QWidget* parent = nullptr);

  signals:
    // keep: true to commit the text, false to drop it.
    void editEnded(bool keep);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class CTransparentListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit CTransparentListBox(QWidget* parent = nullptr);
    ~CTransparentListBox() override;

    void setEditKind(ListEditKind kind);
    ListEditKind editKind() const { return editKind_; }
    // Rows are macro event rows: "dn", "up" and "ms" rows get their marks.
    void setEventMarks(bool on);
    // Each text is drawn a second time, offset below and right, in the shadow colour (white
    // while the list is disabled).
    void setShadow(bool on, int offset = 3, const QColor& colour = Qt::black);
    void setTextColours(const QColor& normal, const QColor& selected);
    // The list's own font: the face and height the owner gives, bold.
    void setListFont(const QString& face, int height);
    // Owners that want to hear of every changed row text (itemTextChanged).
    void setNotify(bool on) { notify_ = on; }
    // Rows added with addString keep alphabetical order, ignoring letter case.
    void setSorted(bool on) { sorted_ = on; }

    // Adds a row: in order when sorted, else at the end. Returns its index.
    int addString(const QString& text);

    // Starts the in-place edit of a row; false when the row refuses it. The list starts it
    // itself on a double click on the selected row.
    bool beginEdit(int row);
    // Ends an open edit: keep commits the text, otherwise it is dropped.
    void endEdit(bool keep);
    CEditHelper* editor() const { return editor_; }
    int editedRow() const { return editedRow_; }

    // The row's rectangle across the whole list.
    QRect rowRect(int row) const;

  signals:
    // An in-place edit begins.
    void editBegin();
    // An edit was committed. Delay kind: (row, delay in ms), sent on every commit. File-name and
    // index-report kinds: (row when the edit began, row of the new text), sent when the text
    // changed. The row already shows its new text.
    void editDone(int wParam, int lParam);
    // With notify on: a row's text changed; newIndex is where the new text stands.
    void itemTextChanged(int newIndex, const QString& oldText);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void EnsureSnapshot();
    void DrawRow(QPainter& painter, int row, const QRect& rect) const;
    void CommitEdit(const QString& typed, int row);
    int InsertRow(int row, const QString& text);

    ListEditKind editKind_ = LIST_EDIT_PLAIN;
    bool eventMarks_ = false;
    bool shadow_ = false;
    int shadowOffset_ = 3;
    QColor shadowColour_ = Qt::black;
    QColor normalColour_;
    QColor selectedColour_;
    bool notify_ = false;
    bool sorted_ = false;

    // What lies behind the list, taken once after creation, a move or a resize.
    QPixmap snapshot_;
    bool snapshotValid_ = false;

    CEditHelper* editor_ = nullptr;
    int editedRow_ = -1;
    int editStartRow_ = -1;
};

}  // namespace qv519
