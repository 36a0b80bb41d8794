// The owner-drawn controls as real widgets, offscreen: events in, signals, state and pixels out.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <vector>

#include "config_app/skin/controls/bit_slider.h"
#include "config_app/skin/controls/bit_wnd.h"
#include "config_app/skin/controls/resource_bitmaps.h"
#include "config_app/skin/controls/splash_screen.h"
#include "config_app/skin/controls/transparent_list_box.h"
#include "config_app/skin/controls/vivid_tree.h"
#include "config_app/skin/fonts.h"
#include "config_app/skin/skin_images.h"
#include "tools/skin_gen/control_bitmaps.h"

using namespace qv519;

namespace {

// A point of the bitmap that is fully opaque, nearest its centre.
QPoint OpaquePointNearCentre(const QImage& image) {
    // Scans every pixel and keeps the fully opaque one with the smallest squared distance from the
    // centre. It returns (-1, -1) when there is none, which callers test through x() >= 0. An
    // opaque pixel can be compared exactly with the screen, with no blending against what lies
    // behind it.
    const QPoint centre(image.width() / 2, image.height() / 2);
    QPoint best(-1, -1);
    // Starts high, so the first opaque pixel found is taken.
    int bestDistance = 1 << 30;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int d = (x - centre.x()) * (x - centre.x()) + (y - centre.y()) * (y - centre.y());
            // Only alpha 255 counts; a partly transparent pixel would be blended with the
            // background when drawn.
            if (qAlpha(image.pixel(x, y)) == 255 && d < bestDistance) {
                best = QPoint(x, y);
                bestDistance = d;
            }
        }
    }
    return best;
}

// Sets the alpha byte to 255 and keeps the colour bytes, so expected and grabbed pixels compare by
// colour alone.
QRgb Opaque(QRgb pixel) {
    return pixel | 0xFF000000u;
}

// A window with a delay list of three rows: a press, a delay, a release.
struct DelayListWindow {
    QDialog window;
    CTransparentListBox* list = nullptr;
    // A second focusable widget, used to take focus away from the editor.
    QLineEdit* other = nullptr;

    // Row 1 is the only delay row; rows 0 and 2 are the press and release around it, used to check
    // that the editor refuses them.
    DelayListWindow() {
        auto* layout = new QVBoxLayout(&window);
        list = new CTransparentListBox(&window);
        other = new QLineEdit(&window);
        layout->addWidget(list);
        layout->addWidget(other);
        list->setEditKind(LIST_EDIT_DELAY);
        list->setEventMarks(true);
        list->addItem(QStringLiteral("A  dn"));
        list->addItem(QStringLiteral("50 ms"));
        list->addItem(QStringLiteral("A  up"));
        window.resize(200, 300);
    }

    // Returns false if the window never becomes active; the edits depend on keyboard focus, so
    // tests stop there.
    bool Show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The single click selects the row first; the double click at the same point then asks the
    // list to open its editor.
    void DoubleClickRow(int row) {
        const QPoint at = list->rowRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Opens the editor on the delay row and types over its text.
    bool EditDelay(const QString& typed) {
        // Returns false when the double click opened no editor; Ctrl+A and Backspace clear the old
        // text before typing.
        DoubleClickRow(1);
        if (!list->editor())
            return false;
        QTest::keyClick(list->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list->editor(), Qt::Key_Backspace);
        QTest::keyClicks(list->editor(), typed);
        return true;
    }
};

}  // namespace

// Each private slot is one test; a slot with a _data partner runs once per row added there.
class ControlsTest : public QObject {
    Q_OBJECT

  private slots:
    void splashClosesOnThe52ndTick();
    void splashWithoutPictureKeepsItsTemplateSize();

    void delayEditStoresTheLimitedValue_data();
    void delayEditStoresTheLimitedValue();
    void delayEditorAcceptsOnlyDigits();
    void pressAndReleaseRowsRefuseTheEditor();
    void escapeDropsTheEdit();
    void focusLossCommitsTheEdit();
    void scrollingCommitsTheEdit();
    void enterAndEscapeNeverCloseTheDialog();
    void fileNameEditAppendsBin_data();
    void fileNameEditAppendsBin();
    void eventRowsShowTheirMarks();
    void indexReportListShowsTheWindowBehindIt();

    void treeFillsTheSelectedRowWith2F2E66();
    void treeWithoutFocusHidesTheSelection();
    void treeMarksItemsWithChildren();

    void sliderClickJumpsToTheRoundedPosition_data();
    void sliderClickJumpsToTheRoundedPosition();

    void bitWndFollowsHoverPressAndRelease();
    void bitWndNotifiesOnPressWhenAsked();
    void bitWndToggles();
    void bitWndForwardsTheMouseToItsParent();

    void resourcesHoldEveryBitmapAtItsSize();
    void packagedIconIsTheGeneratedOne();
    void skinFontIsLiberationSansAndDrawsChinese();
};

// Writes a 120x60 picture into a fresh directory, so the splash loads it from the path given and
// must take the picture's size and show its colour.
void ControlsTest::splashClosesOnThe52ndTick() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QVERIFY(picture.save(dir.filePath(QStringLiteral("SplashScreen.png"))));

    CSplashScreen splash(dir.path());
    QCOMPARE(splash.size(), QSize(120, 60));
    splash.show();
    QCOMPARE(QColor(splash.grab().toImage().pixel(60, 30)), QColor(10, 200, 30));
    // Ticks 1 to 51 must leave the splash open; tick 52 closes it and accepts the dialog.
    for (int tick = 1; tick <= 51; ++tick) {
        splash.Tick();
        QVERIFY2(splash.isVisible(), qPrintable(QStringLiteral("closed on tick %1").arg(tick)));
    }
    splash.Tick();
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.result(), int(QDialog::Accepted));
}

// With no SplashScreen.png in the directory, the splash keeps the template's size and paints
// black.
void ControlsTest::splashWithoutPictureKeepsItsTemplateSize() {
    QTemporaryDir dir;
    CSplashScreen splash(dir.path());
    QCOMPARE(splash.size(), QSize(kSplashScreenImage.width, kSplashScreenImage.height));
    QCOMPARE(QColor(splash.grab().toImage().pixel(5, 5)), QColor(Qt::black));
}

// Each row gives the typed text, the number editDone must report and the row text after commit;
// below 2 and empty give 2, above 60000 gives 60000.
void ControlsTest::delayEditStoresTheLimitedValue_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << "0" << 2 << "2 ms";
    QTest::newRow("one") << "1" << 2 << "2 ms";
    QTest::newRow("empty") << "" << 2 << "2 ms";
    QTest::newRow("in range") << "1234" << 1234 << "1234 ms";
    QTest::newRow("above the maximum") << "70000" << 60000 << "60000 ms";
    QTest::newRow("unchanged") << "50" << 50 << "50 ms";
}

// After Return the editor must be gone and editDone sent once, with row 1 and the limited value.
// The row is redrawn with " ms", and the row count and the selection stay unchanged.
void ControlsTest::delayEditStoresTheLimitedValue() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    DelayListWindow w;
    QVERIFY(w.Show());
    QSignalSpy begins(w.list, &CTransparentListBox::editBegin);
    QSignalSpy dones(w.list, &CTransparentListBox::editDone);
    QVERIFY(w.EditDelay(typed));
    QCOMPARE(begins.count(), 1);
    QCOMPARE(w.list->editedRow(), 1);
    QTest::keyClick(w.list->editor(), Qt::Key_Return);
    QVERIFY(!w.list->editor());
    QCOMPARE(dones.count(), 1);
    QCOMPARE(dones.at(0).at(0).toInt(), 1);
    QCOMPARE(dones.at(0).at(1).toInt(), stored);
    QCOMPARE(w.list->item(1)->text(), shown);
    QCOMPARE(w.list->count(), 3);
    QCOMPARE(w.list->currentRow(), 1);
}

// Opening the editor strips " ms" and selects the number, so typing replaces it; of "1x2-3 ms"
// only the digits get through.
void ControlsTest::delayEditorAcceptsOnlyDigits() {
    DelayListWindow w;
    QVERIFY(w.Show());
    w.DoubleClickRow(1);
    QVERIFY(w.list->editor());
    QCOMPARE(w.list->editor()->text(), QStringLiteral("50"));
    QCOMPARE(w.list->editor()->selectedText(), QStringLiteral("50"));
    QTest::keyClicks(w.list->editor(), QStringLiteral("1x2-3 ms"));
    QCOMPARE(w.list->editor()->text(), QStringLiteral("123"));
}

// Double-clicking the press and release rows still selects them, but opens no editor and sends no
// editBegin; beginEdit on row 0 is refused too.
void ControlsTest::pressAndReleaseRowsRefuseTheEditor() {
    DelayListWindow w;
    QVERIFY(w.Show());
    QSignalSpy begins(w.list, &CTransparentListBox::editBegin);
    for (int row : {0, 2}) {
        w.DoubleClickRow(row);
        QCOMPARE(w.list->currentRow(), row);
        QVERIFY(!w.list->editor());
    }
    QCOMPARE(begins.count(), 0);
    QVERIFY(!w.list->beginEdit(0));
}

// Escape closes the editor without storing: editedRow goes back to -1, no editDone is sent, and
// the row keeps "50 ms".
void ControlsTest::escapeDropsTheEdit() {
    DelayListWindow w;
    QVERIFY(w.Show());
    QSignalSpy dones(w.list, &CTransparentListBox::editDone);
    QVERIFY(w.EditDelay(QStringLiteral("999")));
    QTest::keyClick(w.list->editor(), Qt::Key_Escape);
    QVERIFY(!w.list->editor());
    QCOMPARE(w.list->editedRow(), -1);
    QCOMPARE(dones.count(), 0);
    QCOMPARE(w.list->item(1)->text(), QStringLiteral("50 ms"));
}

// Waits until the editor holds focus before moving focus away, because losing focus is what
// commits; the other field must keep the focus afterwards.
void ControlsTest::focusLossCommitsTheEdit() {
    DelayListWindow w;
    QVERIFY(w.Show());
    QSignalSpy dones(w.list, &CTransparentListBox::editDone);
    QVERIFY(w.EditDelay(QStringLiteral("77")));
    QTRY_VERIFY(w.list->editor() && w.list->editor()->hasFocus());
    w.other->setFocus(Qt::MouseFocusReason);
    QVERIFY(!w.list->editor());
    QCOMPARE(dones.count(), 1);
    QCOMPARE(dones.at(0).at(1).toInt(), 77);
    QCOMPARE(w.list->item(1)->text(), QStringLiteral("77 ms"));
    QVERIFY(w.other->hasFocus());
}

// Sixty extra rows make the list scroll; moving the scroll bar while editing closes the editor and
// commits the typed 300.
void ControlsTest::scrollingCommitsTheEdit() {
    DelayListWindow w;
    for (int i = 0; i < 60; ++i)
        w.list->addItem(QStringLiteral("B  dn"));
    QVERIFY(w.Show());
    QSignalSpy dones(w.list, &CTransparentListBox::editDone);
    QVERIFY(w.EditDelay(QStringLiteral("300")));
    // Guards the setup: without a scrollable range, the setValue below would not scroll.
    QVERIFY(w.list->verticalScrollBar()->maximum() > 0);
    w.list->verticalScrollBar()->setValue(w.list->verticalScrollBar()->maximum());
    QVERIFY(!w.list->editor());
    QCOMPARE(dones.count(), 1);
    QCOMPARE(w.list->item(1)->text(), QStringLiteral("300 ms"));
}

// Enter and Escape go to the editor only: the dialog stays open and its result stays 0, while
// Enter still commits 5.
void ControlsTest::enterAndEscapeNeverCloseTheDialog() {
    DelayListWindow w;
    QVERIFY(w.Show());
    QVERIFY(w.EditDelay(QStringLiteral("5")));
    QTest::keyClick(w.list->editor(), Qt::Key_Enter);
    QVERIFY(w.window.isVisible());
    QCOMPARE(w.list->item(1)->text(), QStringLiteral("5 ms"));
    QVERIFY(w.EditDelay(QStringLiteral("6")));
    QTest::keyClick(w.list->editor(), Qt::Key_Escape);
    QVERIFY(w.window.isVisible());
    QCOMPARE(w.window.result(), 0);
}

// The sorted list starts as Alpha, Mid, Zed. Renaming Alpha to Zoo gives Zoo.bin, which sorts
// after Zed into row 2, while Beta.bin sorts to row 0.
void ControlsTest::fileNameEditAppendsBin_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("newRow");
    QTest::newRow("without .bin") << "Zoo"
                                  << "Zoo.bin" << 2;
    QTest::newRow("with .bin") << "Beta.bin"
                               << "Beta.bin" << 0;
}

// The edited row is sorted again after commit. editDone carries the old row and the new row, and
// itemTextChanged carries the new row and the old text.
void ControlsTest::fileNameEditAppendsBin() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, newRow);
    QDialog window;
    auto* list = new CTransparentListBox(&window);
    list->setGeometry(1, 34, 260, 300);
    list->setEditKind(LIST_EDIT_FILE_NAME);
    list->setSorted(true);
    list->setNotify(true);
    // addString puts each name in sorted place, so Alpha ends up first.
    for (const char* name : {"Mid", "Zed", "Alpha"})
        list->addString(QString::fromLatin1(name));
    QCOMPARE(list->item(0)->text(), QStringLiteral("Alpha"));
    window.resize(300, 400);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy dones(list, &CTransparentListBox::editDone);
    QSignalSpy changes(list, &CTransparentListBox::itemTextChanged);
    list->setCurrentRow(0);
    QVERIFY(list->beginEdit(0));
    QCOMPARE(list->editor()->text(), QStringLiteral("Alpha"));
    QTest::keyClick(list->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(list->editor(), typed);
    QTest::keyClick(list->editor(), Qt::Key_Return);

    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(newRow)->text(), stored);
    QCOMPARE(list->currentRow(), newRow);
    QCOMPARE(dones.count(), 1);
    QCOMPARE(dones.at(0).at(0).toInt(), 0);
    QCOMPARE(dones.at(0).at(1).toInt(), newRow);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), newRow);
    QCOMPARE(changes.at(0).at(1).toString(), QStringLiteral("Alpha"));

    // Committing the text it already has changes nothing and tells nobody.
    QVERIFY(list->beginEdit(newRow));
    QTest::keyClick(list->editor(), Qt::Key_Return);
    QCOMPARE(list->item(newRow)->text(), stored);
    QCOMPARE(dones.count(), 1);
    QCOMPARE(changes.count(), 1);
}

// Grabs the list and checks each row at its mark position: the dn, up and ms rows show their mark
// bitmap's pixel, and the plain row shows the list background there.
void ControlsTest::eventRowsShowTheirMarks() {
    CTransparentListBox list;
    list.setEditKind(LIST_EDIT_DELAY);
    list.setEventMarks(true);
    list.setTextColours(Qt::white, Qt::yellow);
    list.resize(113, 275);
    for (const char* row : {"A  dn", "A  up", "50 ms", "Mute"})
        list.addItem(QString::fromLatin1(row));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QImage shot = list.grab().toImage();
    // The list's background bitmap, used to work out what shows behind a row that has no mark.
    const QImage& background = ControlBitmap(kListBackgroundBitmap);

    struct Expect {
        int row;
        const ControlBitmapInfo* mark;
    };
    // nullptr marks the plain row; the press mark's geometry still supplies the point to check
    // there.
    const Expect expects[] = {
        {0, &kEventDownBitmap}, {1, &kEventUpBitmap}, {2, &kEventDelayBitmap}, {3, nullptr}};
    for (const Expect& e : expects) {
        const QRect row = list.rowRect(e.row);
        const QImage& mark = ControlBitmap(e.mark ? *e.mark : kEventDownBitmap);
        const QPoint inMark = OpaquePointNearCentre(mark);
        QVERIFY(inMark.x() >= 0);
        // The mark is placed 20 pixels before the row's right end and centred vertically; adding
        // the opaque point inside it gives one screen pixel to compare.
        const QPoint at(row.x() + row.width() - 20 + inMark.x(),
                        row.y() + (row.height() - mark.height()) / 2 + inMark.y());
        // The background bitmap is drawn offset by its origin constants, so the widget point is
        // shifted by that origin to find the bitmap pixel behind it.
        const QRgb behind =
            background.pixel(at + QPoint(kListBackgroundOriginX, kListBackgroundOriginY));
        if (e.mark)
            QCOMPARE(QColor(shot.pixel(at)), QColor(mark.pixel(inMark)));
        else
            QCOMPARE(QColor(shot.pixel(at)), QColor(Opaque(behind)));
    }
    // Below the rows the list shows its background bitmap from (7, 22) on.
    const QPoint empty(60, 250);
    QCOMPARE(QColor(shot.pixel(empty)),
             QColor(Opaque(background.pixel(
                 empty + QPoint(kListBackgroundOriginX, kListBackgroundOriginY)))));
}

// With the index-report kind the list draws no background of its own, so a point inside it shows
// the parent's fill colour.
void ControlsTest::indexReportListShowsTheWindowBehindIt() {
    // A local widget that paints one solid colour, so any pixel shows whether the list let it
    // through.
    class Painted : public QWidget {
      public:
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(rect(), QColor(0, 90, 140));
        }
    } window;
    auto* list = new CTransparentListBox(&window);
    list->setEditKind(LIST_EDIT_INDEX_REPORT);
    list->setGeometry(10, 10, 120, 200);
    list->addItem(QStringLiteral("Profile"));
    window.resize(200, 250);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabs the parent, not the list, so the parent's own painting is part of the image.
    const QImage shot = window.grab().toImage();
    QCOMPARE(QColor(shot.pixel(list->geometry().topLeft() + QPoint(100, 150))), QColor(0, 90, 140));
}

// The selected row is checked at both its right and left edges: the selection fills the full row
// width in R 0x66, G 0x2E, B 0x2F. The unselected row and the blank area at the bottom show
// 0x1E1E1E.
void ControlsTest::treeFillsTheSelectedRowWith2F2E66() {
    VividTree tree;
    tree.setBackgroundKind(VividTree::BACKGROUND_SOLID);
    tree.setShowSelectionAlways(true);
    tree.resize(295, 160);
    auto* media = new QTreeWidgetItem(&tree, {QStringLiteral("Media")});
    new QTreeWidgetItem(media, {QStringLiteral("Play/Pause")});
    auto* search = new QTreeWidgetItem(&tree, {QStringLiteral("Search")});
    tree.setCurrentItem(search);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage shot = tree.grab().toImage();
    const QRect selected = tree.visualItemRect(search);
    const QRect other = tree.visualItemRect(media);
    // R 0x66, G 0x2E, B 0x2F: the COLORREF 0x2F2E66.
    QCOMPARE(QColor(shot.pixel(tree.width() - 3, selected.center().y())), QColor(0x66, 0x2E, 0x2F));
    QCOMPARE(QColor(shot.pixel(1, selected.center().y())), QColor(0x66, 0x2E, 0x2F));
    QCOMPARE(QColor(shot.pixel(tree.width() - 3, other.center().y())), QColor(0x1E, 0x1E, 0x1E));
    QCOMPARE(QColor(shot.pixel(tree.width() - 3, tree.height() - 3)), QColor(0x1E, 0x1E, 0x1E));
    // The text is white.
    bool white = false;
    // Searches the first 60 pixels of the selected row for any pure white pixel, as the sign that
    // the text is drawn in white.
    for (int x = selected.left(); x < selected.left() + 60 && !white; ++x)
        for (int y = selected.top(); y <= selected.bottom() && !white; ++y)
            white = QColor(shot.pixel(x, y)) == QColor(Qt::white);
    QVERIFY(white);
}

// With focus in the line edit, the selected row shows the plain background; once focus returns to
// the tree, the selection colour comes back.
void ControlsTest::treeWithoutFocusHidesTheSelection() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new VividTree(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(tree);
    layout->addWidget(field);
    tree->setBackgroundKind(VividTree::BACKGROUND_SOLID);
    auto* search = new QTreeWidgetItem(tree, {QStringLiteral("Search")});
    tree->setCurrentItem(search);
    window.resize(295, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Grabs again on each call, so each check sees the current focus state.
    const auto selectionPixel = [&] {
        return QColor(tree->grab().toImage().pixel(tree->width() - 3,
                                                   tree->visualItemRect(search).center().y()));
    };
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(selectionPixel(), QColor(0x1E, 0x1E, 0x1E));
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QCOMPARE(selectionPixel(), QColor(0x66, 0x2E, 0x2F));
}

// Only items with children get a mark left of their text: the collapsed bitmap while closed, the
// expanded one after expandItem, and plain background for the childless Run.
void ControlsTest::treeMarksItemsWithChildren() {
    VividTree tree;
    tree.setBackgroundKind(VividTree::BACKGROUND_SOLID);
    tree.resize(295, 160);
    auto* media = new QTreeWidgetItem(&tree, {QStringLiteral("Media")});
    new QTreeWidgetItem(media, {QStringLiteral("Mute")});
    auto* run = new QTreeWidgetItem(&tree, {QStringLiteral("Run")});
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // The mark sits its width plus 2 pixels left of the item rect, centred on the row height;
    // grabbing inside the lambda lets the check after expandItem see the new state.
    auto markPixel = [&](QTreeWidgetItem* item, const QImage& mark, QPoint inMark) {
        const QRect r = tree.visualItemRect(item);
        const QPoint at(r.left() - mark.width() - 2 + inMark.x(),
                        r.top() + (r.height() - mark.height()) / 2 + inMark.y());
        return QColor(tree.grab().toImage().pixel(at));
    };
    const QImage& collapsed = ControlBitmap(kTreeCollapsedBitmap);
    const QImage& expanded = ControlBitmap(kTreeExpandedBitmap);
    const QPoint inCollapsed = OpaquePointNearCentre(collapsed);
    const QPoint inExpanded = OpaquePointNearCentre(expanded);
    QCOMPARE(markPixel(media, collapsed, inCollapsed), QColor(collapsed.pixel(inCollapsed)));
    QCOMPARE(markPixel(run, collapsed, inCollapsed), QColor(0x1E, 0x1E, 0x1E));
    tree.expandItem(media);
    QCOMPARE(markPixel(media, expanded, inExpanded), QColor(expanded.pixel(inExpanded)));
}

// Example: maximum 5 and x 118 give (118 - 7) * 5 / 203 = 2.73, which rounds to 3; x 217 lies past
// the channel end at 210 and clamps to 5.
void ControlsTest::sliderClickJumpsToTheRoundedPosition_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expected");
    // The channel runs from x 7 over 203 pixels: position = round((x - 7) * maximum / 203).
    QTest::newRow("brightness, channel start") << 5 << 7 << 0;
    QTest::newRow("brightness, 0.49 rounds down") << 5 << 27 << 0;
    QTest::newRow("brightness, 0.52 rounds up") << 5 << 28 << 1;
    QTest::newRow("brightness, 2.29") << 5 << 100 << 2;
    QTest::newRow("brightness, 2.73") << 5 << 118 << 3;
    QTest::newRow("brightness, channel end") << 5 << 210 << 5;
    QTest::newRow("brightness, right edge") << 5 << 217 << 5;
    QTest::newRow("speed, 0.47") << 6 << 23 << 0;
    QTest::newRow("speed, 0.50") << 6 << 24 << 1;
    QTest::newRow("speed, 3.01") << 6 << 109 << 3;
}

void ControlsTest::sliderClickJumpsToTheRoundedPosition() {
    QFETCH(int, maximum);
    QFETCH(int, x);
    QFETCH(int, expected);
    // 1017 is the id the slider reports in sliderChanged, checked below.
    CBitSlider slider(1017);
    slider.setRange(0, maximum);
    // No row for that maximum expects this starting value, so every click really moves the slider
    // and the signal fires exactly once.
    slider.setValue(maximum == 5 ? 4 : 5);  // somewhere else first
    QCOMPARE(slider.size(), QSize(kSliderChannelBitmap.width, kSliderChannelBitmap.height));
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    QSignalSpy changes(&slider, &CBitSlider::sliderChanged);
    // Clicks at mid-height, so only x decides the position.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, slider.height() / 2));
    QCOMPARE(slider.value(), expected);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 1017);

    // The thumb is drawn where the position puts it.
    const QImage& thumb = ControlBitmap(kSliderThumbBitmap);
    // This point, 3 pixels in at half height, must be opaque in the thumb bitmap (checked next),
    // so it compares exactly with the screen at the thumb's drawn place.
    const QPoint inThumb(3, thumb.height() / 2);
    QCOMPARE(qAlpha(thumb.pixel(inThumb)), 255);
    const QImage shot = slider.grab().toImage();
    QCOMPARE(QColor(shot.pixel(slider.thumbRect().topLeft() + inThumb)),
             QColor(thumb.pixel(inThumb)));
}

namespace {

// A strip of three plain frames: red, green, blue.
QImage TestStrip() {
    // Frames are 10x10 side by side: red at x 0, green at 10, blue at 20. Shown samples (5, 5),
    // the centre, to tell which frame is drawn.
    QImage strip(30, 10, QImage::Format_RGB32);
    QPainter p(&strip);
    p.fillRect(0, 0, 10, 10, Qt::red);
    p.fillRect(10, 0, 10, 10, Qt::green);
    p.fillRect(20, 0, 10, 10, Qt::blue);
    return strip;
}

QColor Shown(CBitWnd& button) {
    return QColor(button.grab().toImage().pixel(5, 5));
}

// Sends the enter event directly instead of moving the real pointer, so hover does not depend on
// where the cursor happens to be.
void Enter(QWidget* w) {
    QEnterEvent enter(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &enter);
}

void Leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

}  // namespace

// Red, green and blue are frames 0, 1 and 2. Hover shows green, press shows blue, and a release
// inside shows green and emits one clicked(42); leave shows red. A press released at (40, 40),
// outside the 10x10 button, gives no click and red.
void ControlsTest::bitWndFollowsHoverPressAndRelease() {
    QWidget window;
    window.resize(100, 100);
    // The button is owned by window, which deletes it; the reference only shortens the calls.
    CBitWnd& button = *new CBitWnd(42, &window);
    button.move(40, 40);  // away from the pointer, which starts at the window's corner
    button.setStrip(TestStrip(), QSize(10, 10), 3);
    QCOMPARE(button.size(), QSize(10, 10));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!button.underMouse());
    QSignalSpy clicks(&button, &CBitWnd::clicked);
    // Before any event the button shows frame 0.
    QCOMPARE(Shown(button), QColor(Qt::red));
    Enter(&button);
    QCOMPARE(Shown(button), QColor(Qt::green));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(Shown(button), QColor(Qt::blue));
    QCOMPARE(clicks.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(Shown(button), QColor(Qt::green));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 42);
    Leave(&button);
    QCOMPARE(Shown(button), QColor(Qt::red));

    // Released away from the button: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(Shown(button), QColor(Qt::red));
}

// With notify-on-press, the click signal comes once on press and the release adds none.
void ControlsTest::bitWndNotifiesOnPressWhenAsked() {
    CBitWnd button(7);
    button.setStrip(TestStrip(), QSize(10, 10), 3);
    button.setNotifyOnPress(true);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &CBitWnd::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);
}

// In toggle mode, the first click leaves the button down and blue, even after leave. The second
// click releases it to the hovered green, and setDown(true) switches to blue without a click.
void ControlsTest::bitWndToggles() {
    CBitWnd button(3);
    button.setStrip(TestStrip(), QSize(10, 10), 3);
    button.setToggle(true);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    Enter(&button);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(button.isDown());
    Leave(&button);
    QCOMPARE(Shown(button), QColor(Qt::blue));
    Enter(&button);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!button.isDown());
    QCOMPARE(Shown(button), QColor(Qt::green));
    button.setDown(true);
    QCOMPARE(Shown(button), QColor(Qt::blue));
}

// Forwarding is off by default, so the parent sees nothing at first. Once on, press and release
// reach the parent with positions mapped into its coordinates: (2, 3) in a button at (30, 40)
// becomes (32, 43).
void ControlsTest::bitWndForwardsTheMouseToItsParent() {
    class Recorder : public QWidget {
      public:
        // Type and position of each mouse press and release the parent receives, in order.
        std::vector<std::pair<QEvent::Type, QPoint>> seen;
        void mousePressEvent(QMouseEvent* e) override {
            seen.push_back({e->type(), e->position().toPoint()});
        }
        void mouseReleaseEvent(QMouseEvent* e) override {
            seen.push_back({e->type(), e->position().toPoint()});
        }
    } parent;
    parent.resize(100, 100);
    auto* button = new CBitWnd(1, &parent);
    button->setDefaultStrip();
    button->move(30, 40);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 3));
    QVERIFY(parent.seen.empty());
    button->setForwardMouseToParent(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 3));
    QCOMPARE(parent.seen.size(), std::size_t(2));
    QCOMPARE(parent.seen[0].first, QEvent::MouseButtonPress);
    QCOMPARE(parent.seen[0].second, QPoint(32, 43));
    QCOMPARE(parent.seen[1].first, QEvent::MouseButtonRelease);
}

// Every control bitmap must load from resources at its listed size with at least one opaque pixel.
// Each icon size must exist as a square PNG, and the SVG resource must equal what
// ApplicationIconSvg generates.
void ControlsTest::resourcesHoldEveryBitmapAtItsSize() {
    for (const ControlBitmapInfo& info : kControlBitmaps) {
        const QImage& image = ControlBitmap(info);
        QVERIFY2(!image.isNull(), info.file);
        QCOMPARE(image.size(), QSize(info.width, info.height));
        QVERIFY2(OpaquePointNearCentre(image).x() >= 0, info.file);
    }
    for (int size : kIconSizes) {
        const QImage icon(QStringLiteral(":/qv519/icons/qv519_%1.png").arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    QVERIFY(!ApplicationIcon().isNull());
    QFile svg(QStringLiteral(":/qv519/icons/qv519.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(svg.readAll()), ApplicationIconSvg());
}

// The SVG kept under packaging must equal the generated one, so the two cannot drift apart
// unnoticed.
void ControlsTest::packagedIconIsTheGeneratedOne() {
    QFile svg(QStringLiteral(QV519_SOURCE_DIR "/packaging/icons/qv519.svg"));
    QVERIFY2(svg.open(QIODevice::ReadOnly), "packaging/icons/qv519.svg is missing");
    QCOMPARE(QString::fromUtf8(svg.readAll()), ApplicationIconSvg());
}

// Asking for Arial must resolve to Liberation Sans at weight 300, with ascent plus descent within
// one pixel of 16.
void ControlsTest::skinFontIsLiberationSansAndDrawsChinese() {
    const QFont font = SkinFontFace(QStringLiteral("Arial"), 16, 300);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(font).weight(), 300);
    const QFontMetrics metrics(font);
    QVERIFY(qAbs(metrics.ascent() + metrics.descent() - 16) <= 1);

    // Chinese text comes out of the CJK font, not as empty boxes.
    auto draw = [](const QFont& f, const QString& text) {
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(2, 22, text);
        return image;
    };
    // Draws the same text with the skin font and with WenQuanYi Micro Hei at the same pixel size
    // and hinting. Equal images mean the skin font drew those glyphs from it; a difference from
    // another character pair shows real glyphs were drawn.
    QFont cjk(QStringLiteral("WenQuanYi Micro Hei"));
    QCOMPARE(QFontInfo(cjk).family(), QStringLiteral("WenQuanYi Micro Hei"));
    cjk.setPixelSize(font.pixelSize());
    cjk.setHintingPreference(font.hintingPreference());
    const QString text = QStringLiteral("配置");
    const QImage drawn = draw(font, text);
    QCOMPARE(drawn, draw(cjk, text));
    QVERIFY(drawn != draw(font, QStringLiteral("口口")));
}

// A full QApplication, since these tests show, focus and grab real widgets.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
