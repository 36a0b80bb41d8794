#include "config_app/skin/controls/transparent_list_box.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <utility>

#include "config_app/skin/controls/resource_bitmaps.h"
#include "config_app/skin/fonts.h"

namespace qv519 {

namespace {

// Gap between a row's left edge and its text.
constexpr int kTextIndent = 2;
// A row's mark starts this far left of the row's right edge.
constexpr int kMarkFromRight = 20;

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Every row is as high as the text "XYZ" in the list's font.
class RowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), QFontMetrics(option.font).height());
    }
};

const QImage* MarkFor(EventRowKind kind) {
    switch (kind) {
        case EVENT_ROW_DOWN:
            return &ControlBitmap(kEventDownBitmap);
        case EVENT_ROW_UP:
            return &ControlBitmap(kEventUpBitmap);
        case EVENT_ROW_DELAY:
            return &ControlBitmap(kEventDelayBitmap);
        case EVENT_ROW_PLAIN:
            break;
    }
    return nullptr;
}

}  // namespace

CEditHelper::CEditHelper(QWidget* parent) : QLineEdit(parent) {}

void CEditHelper::keyPressEvent(QKeyEvent* event) {
    // The edit ends on the key's release; its press must not reach the dialog (default button,
    // Esc closing it) either.
    if (IsEnter(event->key()) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CEditHelper::keyReleaseEvent(QKeyEvent* event) {
    if (IsEnter(event->key())) {
        emit editEnded(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit editEnded(false);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void CEditHelper::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The editor's own context menu takes the focus for a moment; that is no end of the edit.
    if (event->reason() != Qt::PopupFocusReason)
        emit editEnded(true);
}

CTransparentListBox::CTransparentListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowHeightDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    normalColour_ = palette().color(QPalette::Text);
    selectedColour_ = palette().color(QPalette::HighlightedText);
    // Scrolling with the bar takes the focus, which also commits an open edit.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
}

CTransparentListBox::~CTransparentListBox() {
    // The editor dies with the viewport; its last focus loss must not reach a half-gone list.
    if (editor_)
        editor_->disconnect(this);
}

void CTransparentListBox::setEditKind(ListEditKind kind) {
    editKind_ = kind;
    snapshotValid_ = false;
    viewport()->update();
}

void CTransparentListBox::setEventMarks(bool on) {
    eventMarks_ = on;
    viewport()->update();
}

void CTransparentListBox::setShadow(bool on, int offset, const QColor& colour) {
    shadow_ = on;
    shadowOffset_ = offset;
    shadowColour_ = colour;
    viewport()->update();
}

void CTransparentListBox::setTextColours(const QColor& normal, const QColor& selected) {
    normalColour_ = normal;
    selectedColour_ = selected;
    viewport()->update();
}

void CTransparentListBox::setListFont(const QString& face, int height) {
    setFont(SkinFontFace(face, height, QFont::Bold));
}

int CTransparentListBox::addString(const QString& text) {
    int row = count();
    if (sorted_) {
        row = 0;
        while (row < count() && item(row)->text().compare(text, Qt::CaseInsensitive) <= 0)
            ++row;
    }
    insertItem(row, text);
    return row;
}

int CTransparentListBox::InsertRow(int row, const QString& text) {
    if (sorted_)
        return addString(text);
    insertItem(row, text);
    return row;
}

QRect CTransparentListBox::rowRect(int row) const {
    const QRect r = visualRect(model()->index(row, 0));
    return QRect(0, r.top(), viewport()->width(), r.height());
}

bool CTransparentListBox::beginEdit(int row) {
    if (row < 0 || row >= count())
        return false;
    const QString text = item(row)->text();
    if (!IsRowEditable(editKind_, text.toStdU16String()))
        return false;
    if (editor_)
        endEdit(true);
    emit editBegin();
    if (row >= count())  // the owner changed the list on hearing of the edit
        return false;

    editor_ = new CEditHelper(viewport());
    editor_->setFont(font());
    editor_->setFrame(true);
    if (editKind_ == LIST_EDIT_DELAY) {
        editor_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor_));
        editor_->setText(QString::fromStdU16String(StripDelaySuffix(text.toStdU16String())));
    } else {
        editor_->setText(text);
    }
    editor_->setGeometry(rowRect(row).adjusted(0, -2, 0, 2));
    connect(editor_, &CEditHelper::editEnded, this, [this](bool keep) { endEdit(keep); });
    editedRow_ = row;
    editStartRow_ = row;
    editor_->show();
    editor_->selectAll();
    editor_->setFocus(Qt::OtherFocusReason);
    return true;
}

void CTransparentListBox::endEdit(bool keep) {
    if (!editor_)
        return;
    CEditHelper* editor = std::exchange(editor_, nullptr);
    const int row = std::exchange(editedRow_, -1);
    const int startRow = std::exchange(editStartRow_, -1);
    // From here on the editor's own focus loss must not end the edit a second time.
    editor->disconnect(this);
    const QString typed = editor->text();
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (!keep || row < 0 || row >= count())
        return;

    const QString oldText = item(row)->text();
    QString text = typed;
    int delayMs = 0;
    if (editKind_ == LIST_EDIT_DELAY) {
        delayMs = DelayFromText(typed.toStdU16String());
        text = QString::fromStdU16String(DelayRowText(delayMs));
    } else if (editKind_ == LIST_EDIT_FILE_NAME) {
        text = QString::fromStdU16String(WithBinExtension(typed.toStdU16String()));
    }
    const bool changed = text != oldText;
    int newIndex = row;
    if (changed) {
        delete takeItem(row);
        newIndex = InsertRow(row, text);
        setCurrentRow(newIndex);
    }
    // The owner hears of the edit once the row shows it, and may rebuild the list in reply: the
    // list is not touched after these.
    if (editKind_ == LIST_EDIT_DELAY)
        emit editDone(row, delayMs);
    if (changed) {
        if (notify_)
            emit itemTextChanged(newIndex, oldText);
        if (editKind_ == LIST_EDIT_FILE_NAME || editKind_ == LIST_EDIT_INDEX_REPORT)
            emit editDone(startRow, newIndex);
    }
}

void CTransparentListBox::EnsureSnapshot() {
    const QSize size = viewport()->size();
    if (snapshotValid_ && snapshot_.size() == size)
        return;
    snapshot_ = QPixmap(size);
    snapshot_.fill(Qt::black);
    QPainter painter(&snapshot_);
    const QImage& background = ControlBitmap(kListBackgroundBitmap);
    painter.drawImage(QPoint(0, 0), background,
                      QRect(QPoint(kListBackgroundOriginX, kListBackgroundOriginY), size));
    snapshotValid_ = true;
}

void CTransparentListBox::DrawRow(QPainter& painter, int row, const QRect& rect) const {
    const QListWidgetItem* it = item(row);
    QString text = it->text();
    const QImage* mark = nullptr;
    if (eventMarks_) {
        const EventRowLook look = ClassifyEventRow(text.toStdU16String());
        text = QString::fromStdU16String(look.text);
        mark = MarkFor(look.kind);
    }
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine;
    const QRect textRect = rect.adjusted(kTextIndent, 0, 0, 0);
    painter.setFont(font());
    if (shadow_) {
        painter.setPen(isEnabled() ? shadowColour_ : QColor(Qt::white));
        painter.drawText(textRect.translated(shadowOffset_, shadowOffset_), flags, text);
    }
    QColor colour = it->isSelected() ? selectedColour_ : normalColour_;
    if (!isEnabled())
        colour = Qt::black;
    painter.setPen(colour);
    painter.drawText(textRect, flags, text);
    if (mark && !mark->isNull())
        painter.drawImage(rect.x() + rect.width() - kMarkFromRight,
                          rect.y() + (rect.height() - mark->height()) / 2, *mark);
}

void CTransparentListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The profile list shows the window's own picture behind it (the viewport does not fill
    // itself); the other kinds lie on the list background bitmap.
    if (editKind_ != LIST_EDIT_INDEX_REPORT) {
        EnsureSnapshot();
        painter.drawPixmap(0, 0, snapshot_);
    }
    for (int row = 0; row < count(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.intersects(event->rect()))
            DrawRow(painter, row, rect);
    }
}

void CTransparentListBox::resizeEvent(QResizeEvent* event) {
    endEdit(true);
    snapshotValid_ = false;
    QListWidget::resizeEvent(event);
}

void CTransparentListBox::moveEvent(QMoveEvent* event) {
    snapshotValid_ = false;
    QListWidget::moveEvent(event);
}

void CTransparentListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int row = currentRow();
    if (row >= 0 && item(row)->isSelected() && rowRect(row).contains(event->position().toPoint()))
        beginEdit(row);
}

void CTransparentListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        doItemsLayout();
}

void CTransparentListBox::scrollContentsBy(int dx, int dy) {
    endEdit(true);
    QListWidget::scrollContentsBy(dx, dy);
    // The background stays put while the rows move: draw the whole list again.
    viewport()->update();
}

}  // namespace qv519
