// The shared widgets and helpers every window builds on.
#include "models/AmbrelSection.h"
#include "platform/DesktopSettings.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelSheet.h"
#include "support/FocusableSearchField.h"
#include "support/KeyedRowList.h"
#include "support/LazyRowColumn.h"
#include "support/PlainText.h"
#include "support/QuestionTitle.h"
#include "support/TransparencyReadabilityNotice.h"
#include "support/WindowBackgroundBridge.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using LabelChange = std::function<void(QLabel*)>;
// Makes the callable type known to Qt's meta-type system, so that a test data column can hold one
// function per row and QFETCH can take it out again by its type.
Q_DECLARE_METATYPE(LabelChange)

class UiKitTest : public QObject {
    Q_OBJECT

private slots:
    // A question whose text is short still shows its whole title.
    void questionTitleShowsWhole_data() {
        // One title in Chinese and one in English, because the two scripts have glyphs of
        // different widths and the needed width is computed from the title in the application
        // font.
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << QStringLiteral("删除这条本机记录？");
        QTest::newRow("English") << QStringLiteral("Delete this local record?");
    }
    void questionTitleShowsWhole() {
        QFETCH(QString, title);
        // The helper is installed before the box is made and shown. The box's text is a single
        // "?", so its own contents ask for little width and the width checked below has to come
        // from the title.
        QuestionTitle::install();
        QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("?"));
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY2(box.width() >= QuestionTitle::widthFor(title, QApplication::font()),
                 qPrintable(QString::number(box.width())));
        // Shown again with another title, it follows.
        box.hide();
        // The doubled title needs more room than the first one. A width worked out at the first
        // show and then kept would be too small here, so the same box object is used again instead
        // of a new one.
        const QString longer = title + title;
        box.setWindowTitle(longer);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.width() >= QuestionTitle::widthFor(longer, QApplication::font()));
    }

    void outsideTextIsNeverMarkup() {
        // One string with an image tag, a bold tag, a bare ampersand, a link with an unquoted
        // attribute and a line break, so that one sample covers the cases the label and the tool
        // tip have to neutralise.
        const QString hostile = QStringLiteral("<img src=\"/etc/passwd\"><b>bold</b> & <a href=x>link</a>\nnext");
        // The label is made without a parent, so nothing else would delete it; the unique_ptr
        // takes ownership.
        std::unique_ptr<QLabel> label(PlainText::label(hostile));
        // QLabel starts in Qt::AutoText, where it guesses from the content whether a string is
        // rich text. The plain format has to be set explicitly, or this string would be drawn as
        // markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), hostile);
        QVERIFY(!label->openExternalLinks());
        // A tool tip has no format setting, and Qt guesses its format from the text. The helper
        // therefore returns markup itself, with the outside text escaped inside it: "<img" becomes
        // "&lt;img" and the newline becomes "<br>".
        const QString tip = PlainText::toolTip(hostile);
        QVERIFY(!tip.contains(QStringLiteral("<img")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        QVERIFY(tip.contains(QStringLiteral("&lt;img")));
        QVERIFY(tip.contains(QStringLiteral("<br>")));
        // An empty text has to stay empty, because Qt shows no tool tip for an empty string, while
        // any wrapping markup would make it pop up a blank one.
        QVERIFY(PlainText::toolTip(QString()).isEmpty());
    }

    // A plain label keeps the heights it measured; after any change to what
    // it shows, it gives what a fresh QLabel with the same settings gives.
    void plainLabelHeightFollowsItsText_data() {
        // Each row holds one change that alters the result of heightForWidth() through a different
        // setting, so a height kept from before that change shows up under the name of its row.
        QTest::addColumn<LabelChange>("change");
        // The text goes in through PlainText::setText, as outside text does elsewhere. Six copies
        // plus a sentence wrap to more lines than the first text did, so an old height can't match
        // by chance.
        QTest::newRow("text") << LabelChange([](QLabel* label) {
            PlainText::setText(label, label->text().repeated(6) + QStringLiteral(" 再加一句很长的说明文字"));
        });
        QTest::newRow("font") << LabelChange([](QLabel* label) {
            QFont font = label->font();
            font.setPointSizeF(font.pointSizeF() * 2.5);
            label->setFont(font);
        });
        QTest::newRow("style sheet font") << LabelChange(
            [](QLabel* label) { label->setStyleSheet(QStringLiteral("QLabel { font-size: 30px; }")); });
        QTest::newRow("margin") << LabelChange([](QLabel* label) { label->setMargin(17); });
        // The left and right margins take 80 pixels together. Of the widths measured below, 60
        // leaves no room for text at all, 140 leaves 60 and 320 leaves 240.
        QTest::newRow("contents margins")
            << LabelChange([](QLabel* label) { label->setContentsMargins(40, 9, 40, 13); });
        QTest::newRow("unwrapped") << LabelChange([](QLabel* label) { label->setWordWrap(false); });
    }
    void plainLabelHeightFollowsItsText() {
        QFETCH(LabelChange, change);
        const QString text =
            QStringLiteral("明天下午三点给客户发报价，然后整理合同 and send the signed copy back");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QLabel* kept = PlainText::label(text, &window);
        kept->setWordWrap(true);
        layout->addWidget(kept);
        window.show();
        // The label is asked for its height at these widths before the change, so that it has
        // heights to keep. Without this round the later calls would be first measurements, and a
        // stale height could not be noticed.
        const QList<int> widths{60, 140, 320};
        for (int width : widths)
            kept->heightForWidth(width);
        change(kept);
        // The reference is an ordinary QLabel that has never measured anything. It takes its
        // settings from the kept label after the change, so both differ only in what the kept
        // label may remember.
        auto* fresh = new QLabel(&window);
        PlainText::setText(fresh, kept->text());
        fresh->setWordWrap(kept->wordWrap());
        fresh->setFont(kept->font());
        fresh->setMargin(kept->margin());
        fresh->setIndent(kept->indent());
        fresh->setContentsMargins(kept->contentsMargins());
        fresh->setStyleSheet(kept->styleSheet());
        // A font from a style sheet takes effect when the widget is polished. The new label has
        // not been shown, so both are polished by hand before their heights are compared.
        fresh->ensurePolished();
        kept->ensurePolished();
        for (int width : widths)
            QCOMPARE(kept->heightForWidth(width), fresh->heightForWidth(width));
    }

    void sheetNeverClosesItself() {
        AmbrelSheet sheet;
        auto* layout = new QVBoxLayout(&sheet);
        auto* save = new QPushButton(QStringLiteral("Save"), &sheet);
        layout->addWidget(save);
        // Return and Enter are sent to the sheet itself below, not to the button, so they click
        // Save only by way of this default button.
        sheet.setDefaultButton(save);
        QSignalSpy cancel(&sheet, &AmbrelSheet::cancelRequested);
        QSignalSpy pressed(save, &QPushButton::clicked);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // Escape produces one request and leaves the sheet open; whoever owns the sheet decides
        // what happens to it.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(cancel.count(), 1);
        QVERIFY(sheet.isVisible());

        // A disabled default button must swallow the key: no click and no closing. Return and the
        // keypad's Enter are different key codes in Qt, so one is tried while the button is
        // disabled and the other once it is enabled again.
        save->setEnabled(false);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(pressed.count(), 0);
        save->setEnabled(true);
        QTest::keyClick(&sheet, Qt::Key_Enter);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(sheet.isVisible());

        // The window's own close button only asks, too.
        sheet.close();
        // The count goes from the 1 of the Escape key to 2, so the close event was turned into the
        // same request and refused.
        QCOMPARE(cancel.count(), 2);
        QVERIFY(sheet.isVisible());

        // dismiss() is the owner's way to really hide the sheet, and it does so without another
        // question.
        sheet.dismiss();
        QVERIFY(!sheet.isVisible());
    }

    void keyedRowsKeepTheirWidgets() {
        // Counts the calls of the row factory, which is how the test tells a reused row from one
        // made anew.
        int made = 0;
        KeyedRowList list([&made](const QString& key) {
            ++made;
            auto* edit = new QLineEdit;
            edit->setObjectName(key);
            return edit;
        });
        list.setKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        auto* b = qobject_cast<QLineEdit*>(list.rowFor(QStringLiteral("b")));
        b->setText(QStringLiteral("typed"));
        // A QPointer becomes null when its widget is destroyed, so it can later prove that the
        // dropped row was deleted and not merely taken out of the list.
        QPointer<QWidget> a = list.rowFor(QStringLiteral("a"));

        // This drops "a", moves "c" in front of "b" and names "d" twice. The factory ran three
        // times before and runs once more for "d", which makes 4; the repeated key gets no second
        // row and appears once in keys().
        list.setKeys({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("d")});
        QCOMPARE(made, 4);
        QCOMPARE(list.rowFor(QStringLiteral("b")), b);
        QCOMPARE(b->text(), QStringLiteral("typed"));
        QCOMPARE(list.keys(), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")}));
        // The key is forgotten at once, but the widget may wait for a deferred deletion. No event
        // loop is running in the middle of a test function, so those events are sent by hand
        // before the pointer is checked.
        QVERIFY(!list.rowFor(QStringLiteral("a")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull());
        // The layout has to follow the new key order with the existing widgets: "c" first, then
        // the same "b" object that still holds the typed text.
        auto* layout = list.layout();
        QCOMPARE(layout->itemAt(0)->widget(), list.rowFor(QStringLiteral("c")));
        QCOMPARE(layout->itemAt(1)->widget(), b);
    }

    // Three hundred rows of one to three lines in a scroll area: rows exist
    // only around what is shown, yet stand where a plain column of the same
    // rows would put them, before and after scrolling and a change.
    void lazyRowsStandWhereAPlainColumnWould() {
        QStringList keys;
        QHash<QString, QString> texts;
        // Row i has i % 3 + 1 lines, so rows 0, 1 and 2 have one, two and three lines and then the
        // pattern repeats. Uneven heights make a place computed from an average height fail.
        for (int i = 0; i < 300; ++i) {
            keys << QStringLiteral("k%1").arg(i);
            texts.insert(keys.last(), QStringList(i % 3 + 1, QStringLiteral("line %1").arg(i)).join(u'\n'));
        }
        // A row with a layout, as real rows have, and a line that only some rows show.
        const auto makeRow = [] {
            // The lazy column and the plain reference column both build their rows here, so a
            // difference in geometry can come only from how the rows are placed.
            auto* row = new QWidget;
            auto* layout = new QVBoxLayout(row);
            layout->setContentsMargins(4, 3, 4, 3);
            layout->addWidget(new QLabel);
            auto* extra = new QLabel(QStringLiteral("extra"));
            extra->setObjectName(QStringLiteral("extra"));
            layout->addWidget(extra);
            return row;
        };
        const auto fill = [&texts](QWidget* row, const QString& key) {
            row->findChildren<QLabel*>().first()->setText(texts.value(key));
            row->findChild<QLabel*>(QStringLiteral("extra"))->setVisible(texts.value(key).size() % 2 == 0);
        };
        // Collects the row widgets handed to the update callback, so that the test can see which
        // rows a change has redrawn.
        QSet<QWidget*> updated;
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        // The labels above and below keep the column from filling the page, so what is shown has
        // to be worked out from the column's own place in the page and not from the scroll value
        // alone.
        holderLayout->addWidget(new QLabel(QStringLiteral("above")));
        auto* column = new LazyRowColumn([&](const QString&) { return makeRow(); },
                                         [&](QWidget* row, const QString& key, int) {
                                             updated.insert(row);
                                             fill(row, key);
                                         },
                                         holder);
        holderLayout->addWidget(column);
        holderLayout->addWidget(new QLabel(QStringLiteral("below")));
        area.setWidget(holder);
        column->setKeys(keys);
        area.resize(320, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        // Builds all the rows in an ordinary layout of the same width and compares the total
        // height and the geometry of each row the lazy column has built. It is run again after
        // every step that may move rows.
        const auto expectPlainPlaces = [&] {
            QWidget plain;
            auto* plainLayout = new QVBoxLayout(&plain);
            // With no margins and no spacing the rows stand edge to edge from 0,0. Row geometry is
            // relative to the parent, so places in this widget and in the lazy column can be
            // compared directly.
            plainLayout->setContentsMargins(0, 0, 0, 0);
            plainLayout->setSpacing(0);
            QHash<QString, QWidget*> rows;
            for (const QString& key : keys) {
                rows.insert(key, makeRow());
                fill(rows.value(key), key);
                plainLayout->addWidget(rows.value(key));
            }
            plain.setFixedWidth(column->width());
            plain.adjustSize();
            // The holder lays the column out again a turn after it grew.
            QTRY_COMPARE(column->height(), plain.height());
            const QList<QWidget*> built = column->builtRows();
            QVERIFY(!built.isEmpty());
            // Far fewer rows than keys: what is shown and as much again around it.
            QVERIFY2(built.size() < keys.size() / 3, qPrintable(QString::number(built.size())));
            for (const QString& key : keys)
                if (QWidget* row = column->rowFor(key))
                    QCOMPARE(row->geometry(), rows.value(key)->geometry());
        };
        expectPlainPlaces();
        QVERIFY(column->rowFor(keys.first()));
        QVERIFY(!column->rowFor(keys.last()));

        // Held before scrolling, since the key no longer gives access to the row afterwards. The
        // lookup by key fails right after the scroll, while the widget itself may be deleted a
        // little later, hence the waiting check.
        QPointer<QWidget> first = column->rowFor(keys.first());
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QVERIFY(column->rowFor(keys.last()));
        QVERIFY(!column->rowFor(keys.first()));
        QTRY_VERIFY(first.isNull());
        expectPlainPlaces();

        // A change redraws its own row only, and the rows below move with it.
        const QString changed = column->rowFor(keys.at(295)) ? keys.at(295) : QString();
        QVERIFY(!changed.isEmpty());
        // Key 295 is close to the end, so its row is built while the view is at the bottom, and
        // rows 296 to 299 lie below it to be moved. Its text grows from two lines to four.
        const QList<QWidget*> before = column->builtRows();
        updated.clear();
        texts[changed] = QStringLiteral("now\nfour\nlines\nlong");
        // The keys stay the same and the second argument names those whose content changed. Of the
        // rows built before, the update callback may be called for that one alone, and it must
        // keep its widget.
        column->setKeys(keys, {changed});
        for (QWidget* row : before)
            QCOMPARE(updated.contains(row), row == column->rowFor(changed));
        expectPlainPlaces();

        // Rows of keys that went are gone; unknown keys have no row.
        column->setKeys(keys.mid(0, 10));
        // Neither looking up nor asking to build a row may bring back a key that has been dropped;
        // both give null.
        QVERIFY(!column->rowFor(changed));
        QVERIFY(!column->ensureRow(changed));
        QVERIFY(column->builtRows().size() <= 10);
    }

    // A long column shows its first rows at once and measures the others on
    // later turns. The first row was short, so the others are guessed short:
    // measuring them must not move what the user looks at.
    void longColumnMeasuresTheRestWithoutMovingTheView() {
        const int count = 400;
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys << QStringLiteral("k%1").arg(i);
        // Wrapped, so a new width gives every row another height.
        const auto text = [](int i) {
            return i == 0 ? QStringLiteral("one")
                          : QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        };
        // Held as the views hold it: in a page with a layout, in a scroll area.
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto* column = new LazyRowColumn(
            [](const QString&) {
                auto* label = new QLabel;
                label->setWordWrap(true);
                return label;
            },
                                         [&](QWidget* row, const QString&, int index) {
                                             static_cast<QLabel*>(row)->setText(text(index));
                                         },
                                         holder);
        holderLayout->addWidget(column);
        area.setWidget(holder);
        column->setKeys(keys);
        // The test needs more rows than are measured in one go. With fewer, the column would be
        // fully measured when shown and the checks on guessed heights would have nothing to test.
        QVERIFY(count > LazyRowColumn::measuredAtOnce);
        area.resize(300, 400);
        area.show();
        // Shown before everything is measured, the top rows at their true places.
        QVERIFY(!column->isMeasured());
        // A separate label with the same text and wrapping gives the true height of a long row at
        // any width, independent of the column's own measuring.
        QLabel probe(text(1));
        probe.setWordWrap(true);
        const auto tallAt = [&](int width) { return probe.heightForWidth(width); };
        const int tall = tallAt(column->width());
        // Makes sure that a guess based on the first row really is too small; otherwise measuring
        // would move nothing and the later checks would prove little.
        QVERIFY(tall > QLabel(text(0)).sizeHint().height());
        QVERIFY(column->rowFor(keys.at(2)));
        // QRect::bottom() is top + height - 1, the last line inside the row, so the next row
        // begins at bottom + 1.
        QCOMPARE(column->rowFor(keys.at(2))->geometry().top(), column->rowFor(keys.at(1))->geometry().bottom() + 1);
        QCOMPARE(column->rowFor(keys.at(2))->height(), tall);

        // Scrolled half way while most rows are still guesses.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
        QVERIFY(!column->isMeasured());
        // Finds the first row whose lower edge is below the top of the view and returns its key
        // with the offset of its upper edge. The offset is zero or negative when the row begins
        // above the view, and an empty key means that no row was found.
        const auto firstShown = [&] {
            for (const QString& key : keys)
                if (QWidget* row = column->rowFor(key);
                    row && row->mapTo(area.viewport(), QPoint(0, row->height())).y() > 0)
                    return std::pair(key, row->mapTo(area.viewport(), QPoint(0, 0)).y());
            return std::pair(QString(), 0);
        };
        const auto before = firstShown();
        QVERIFY(!before.first.isEmpty());
        QTRY_VERIFY(column->isMeasured());
        // One short row and 399 long ones: the total is exact only when no guessed height is left.
        // The rows above the view have grown by then, so the scroll position must have grown with
        // them for the pair to stay equal.
        QTRY_COMPARE(column->height(), tall * (count - 1) + column->rowRect(keys.first()).height());
        QTRY_COMPARE(firstShown(), before);

        // A new width re-wraps every row; the row at the top stays where it was.
        area.resize(560, 400);
        QTRY_VERIFY(column->isMeasured());
        // Confirms that the wider column really wraps to fewer lines, so that the rows did change
        // height and the unmoved top row means something.
        QVERIFY(tallAt(column->width()) < tall);
        QTRY_COMPARE(column->height(), tallAt(column->width()) * (count - 1) + column->rowRect(keys.first()).height());
        QTRY_COMPARE(firstShown(), before);
    }

    // The fill does not fall evenly with the percentage: 30 leaves an alpha of 0.883 and 90 still
    // leaves 0.447, while 100 leaves nothing. Values outside 0 to 100 count as the nearer end, and
    // reduced transparency or a lacking compositor gives an opaque window whatever the percentage
    // is.
    void windowBackground_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("opaque");
        QTest::addColumn<double>("alpha");
        QTest::newRow("zero is opaque") << 0 << false << true << true << 1.0;
        QTest::newRow("below zero as zero") << -20 << false << true << true << 1.0;
        QTest::newRow("thirty") << 30 << false << true << false << 0.883;
        QTest::newRow("ninety") << 90 << false << true << false << 0.447;
        QTest::newRow("full shows only content") << 100 << false << true << false << 0.0;
        QTest::newRow("above full as full") << 150 << false << true << false << 0.0;
        QTest::newRow("reduce transparency") << 75 << true << true << true << 1.0;
        QTest::newRow("no compositor") << 50 << false << false << true << 1.0;
    }
    void windowBackground() {
        QFETCH(int, percent);
        QFETCH(bool, reduce);
        QFETCH(bool, compositor);
        QFETCH(bool, opaque);
        QFETCH(double, alpha);
        const auto config = WindowBackgroundBridge::configuration({percent, reduce, false, false}, compositor);
        QCOMPARE(config.opaque, opaque);
        // The expected values are rounded to three decimals, so an exact comparison of doubles
        // would fail.
        QVERIFY2(qAbs(config.fillAlpha - alpha) < 0.001, qPrintable(QString::number(config.fillAlpha)));
    }

    void iconsAreTintedAndCoverEverySection() {
        for (const AmbrelSection section : AmbrelSection::allCases())
            QVERIFY2(AmbrelIcons::isKnown(section.systemImage()), qPrintable(section.systemImage()));
        const QImage image = AmbrelIcons::pixmap(QStringLiteral("checklist"), QColor(255, 0, 0), 32).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Only nearly solid pixels are compared. The smoothed edges of an icon are
                // translucent, and their colour may be off by rounding.
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200) {
                    ++inked;
                    QCOMPARE(pixel.red(), 255);
                    QCOMPARE(pixel.green(), 0);
                }
            }
        // An empty picture would pass the colour checks without comparing a single pixel, so a
        // minimum of solid pixels is required.
        QVERIFY(inked > 20);
    }

    void searchFieldFocusesOncePerRequest() {
        QWidget window;
        auto* other = new QLineEdit(&window);
        // The field begins with request number 5, and that number must not take the focus. A
        // request is recognised by a number that differs from the last one.
        auto* field = new FocusableSearchField(5, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        window.show();
        // hasFocus() is true only in the active window, so the focus checks have to wait for
        // activation and not just for the window to be shown.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(!field->hasFocus());

        field->setFocusRequest(6);
        QVERIFY(!field->hasFocus()); // one turn later
        QTRY_VERIFY(field->hasFocus());

        // Number 6 has been served already, so giving it again must leave the focus where the user
        // put it. The events are processed first because a focus change would arrive a turn later.
        other->setFocus();
        field->setFocusRequest(6);
        QCoreApplication::processEvents();
        QVERIFY(other->hasFocus());

        // Typing reaches the owner at once; the owner's equal text leaves the caret alone.
        QSignalSpy edited(field, &FocusableSearchField::searchTextEdited);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("ab"));
        QCOMPARE(edited.count(), 2);
        // The caret is placed between "a" and "b". QLineEdit::setText() would move it to the end,
        // so the field has to leave equal text alone, or typing in the middle of a word would
        // jump.
        field->setCursorPosition(1);
        field->setSearchText(QStringLiteral("ab"));
        QCOMPARE(field->cursorPosition(), 1);
        field->setSearchText(QString());
        QCOMPARE(field->text(), QString());

        // Hiding a field being edited ends the editing.
        field->setSearchText(QStringLiteral("x"));
        QVERIFY(field->hasFocus());
        field->setSearchVisible(false);
        QVERIFY(!field->hasFocus());
    }

    void readabilityNoticeFromSeventyFive() {
        TransparencyReadabilityNotice notice(true);
        notice.setTransparencyPercent(74);
        // The limit is inclusive: 74 keeps the notice away and 75 brings it up. isHidden() asks
        // for the widget's own hidden state, which does not depend on a parent being shown.
        QVERIFY(notice.isHidden());
        notice.setTransparencyPercent(75);
        QVERIFY(!notice.isHidden());
        QSignalSpy requested(&notice, &TransparencyReadabilityNotice::transparencyPercentRequested);
        notice.setTransparencyPercent(90);
        // The button does not set the value itself. It emits a request for 30 percent, and the
        // owner has to apply it.
        notice.restoreButton()->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toInt(), 30);
    }

    void accessibilityOverrides() {
        // Spaces around the word and its case don't matter. A word that is not understood gives no
        // value at all instead of false, so a caller can tell "switched off" from "not set".
        QCOMPARE(DesktopSettings::parseFlag(QStringLiteral(" TRUE ")), std::optional<bool>(true));
        QCOMPARE(DesktopSettings::parseFlag(QStringLiteral("0")), std::optional<bool>(false));
        QCOMPARE(DesktopSettings::parseFlag(QStringLiteral("maybe")), std::nullopt);
        qputenv("AMBREL_REDUCE_TRANSPARENCY", "1");
        QVERIFY(DesktopSettings::reduceTransparency());
        qputenv("AMBREL_REDUCE_TRANSPARENCY", "no");
        QVERIFY(!DesktopSettings::reduceTransparency());
        qputenv("AMBREL_REDUCE_MOTION", "yes");
        QVERIFY(DesktopSettings::reduceMotion());
        // Environment variables belong to the whole process, so they are removed again before
        // another test function could read them.
        qunsetenv("AMBREL_REDUCE_TRANSPARENCY");
        qunsetenv("AMBREL_REDUCE_MOTION");
        // Offscreen there is no compositor to show a translucent window.
        QVERIFY(!DesktopSettings::compositorAvailable());
    }
};

// Generates main() with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(UiKitTest)
#include "tst_UiKit.moc"
