/*
 * Checks the capture composer at two levels: the presenter's pure functions for counter, submit
 * guard, status and background, and the view driven by real key and input method events. The view
 * and the store mirror each other: typing changes the store's composer text, and setting that text
 * on the store changes the field, the button and the labels. Submitting turns the text into a
 * review capture and empties the field. The button's guard and the store's own check differ on
 * purpose in these expectations, so several tests send both Ctrl+Return and plain Return to tell
 * them apart.
 */
#include "app/stores/CaptureFixture.h"
#include "app/views/capture/CaptureViewFixture.h"
#include "views/composer/CaptureComposerPresenter.h"
#include "views/composer/CaptureComposerView.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class CaptureComposerViewTest : public QObject {
    Q_OBJECT

private slots:
    void counterGuardAndStatus_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("canSubmit");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("warning");
        const QString hint = QStringLiteral("先安全保存，AI 整理结果会等你确认。");
        const QString over = QStringLiteral("已超过 4000 字，请缩短后再整理。");
        // The activity column is a QString and cannot hold std::nullopt, so this marker stands for
        // "no label". An empty string stays available as a label of its own, which the last row
        // needs.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("empty") << QString() << none << "0 / 4000" << false << hint << false;
        // Blanks count towards the counter, three here, yet text made only of blanks cannot be
        // submitted.
        QTest::newRow("blanks and breaks") << QStringLiteral(" \n\t") << none << "3 / 4000" << false << hint << false;
        QTest::newRow("exactly 4000") << QStringLiteral("字").repeated(4000) << none << "4000 / 4000" << true << hint
                                      << false;
        // The over-limit message wins over an activity label that is present at the same time.
        QTest::newRow("4001") << QStringLiteral("a").repeated(4001) << QStringLiteral("已安全保存") << "4001 / 4000"
                              << false << over << true;
        // The guard measures the text as typed: 3990 letters plus 20 blanks make 4010 and block
        // the button, although the text without its trailing blanks would fit.
        QTest::newRow("3990 plus 20 blanks") << QStringLiteral("a").repeated(3990) + QString(20, QLatin1Char(' '))
                                             << none << "4010 / 4000" << false << over << true;
        // Counting goes by visible characters. Each family is four emoji of two UTF-16 units and
        // three joiners, 11 units, so the string's size() is 110 while the counter must say 10.
        QTest::newRow("ten emoji") << QStringLiteral("👨‍👩‍👧‍👦").repeated(10) << none << "10 / 4000" << true << hint
                                   << false;
        QTest::newRow("activity shown") << QStringLiteral("x") << QStringLiteral("已安全保存") << "1 / 4000" << true
                                        << QStringLiteral("已安全保存") << false;
        // An empty label is still a label: the status goes blank and does not fall back to the
        // hint.
        QTest::newRow("empty activity stays blank") << QStringLiteral("x") << QString() << "1 / 4000" << true
                                                    << QString() << false;
    }

    void counterGuardAndStatus() {
        QFETCH(QString, text);
        QFETCH(QString, activity);
        QFETCH(QString, counter);
        QFETCH(bool, canSubmit);
        QFETCH(QString, status);
        QFETCH(bool, warning);
        const std::optional<QString> label =
            activity == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(activity);
        QCOMPARE(CaptureComposerPresenter::counterText(text), counter);
        QCOMPARE(CaptureComposerPresenter::canSubmit(text), canSubmit);
        // The warning column is used twice, since the over-limit test and the status's warning
        // flag must agree in each row.
        QCOMPARE(CaptureComposerPresenter::isOverLimit(text), warning);
        const auto shown = CaptureComposerPresenter::status(text, label);
        QCOMPARE(shown.text, status);
        QCOMPARE(shown.warning, warning);
    }

    // In English the status after a double fallback runs past its two
    // lines: it is cut with "…" to fit, the whole of it in the tool tip and
    // the accessible texts; a status that fits is shown whole, without a tip.
    void longStatusIsCutWithTheRestInItsTip() {
        LanguageScope english(AppLanguage::english);
        CaptureFixture live(true, true);
        // A Codex that runs but gives no plan, then the model: both named.
        live.codexAnswersText("no plan");
        live.modelFails(500);
        CaptureComposerView view(*live.store);
        view.resize(420, view.sizeHint().height());
        view.show();
        // Label widths are settled only once the window is laid out and shown, and the cut depends
        // on them.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QUuid id = live.submit(QStringLiteral("给客户发报价"));
        QCOMPARE(live.capture(id).status, CaptureStatus::needsReview);
        const QString whole = live.store->captureActivityLabel().value_or(QString());
        QVERIFY2(whole.contains(QStringLiteral("HTTP 500")), qPrintable(whole));

        QLabel* status = view.statusLabel();
        // Two line heights plus two pixels of slack. heightForWidth below wraps the shortened text
        // at the label's real width, so it fails if the cut text still needs a third line.
        const int twoLines = status->fontMetrics().lineSpacing() * 2 + 2;
        QVERIFY2(status->text() != whole, qPrintable(status->text()));
        QVERIFY(status->text().endsWith(QChar(0x2026)));
        QVERIFY(status->heightForWidth(status->contentsRect().width()) <= twoLines);
        // The label's own text is cut, so the tool tip and both accessible texts must carry the
        // full string.
        QCOMPARE(status->toolTip(), whole);
        QCOMPARE(status->accessibleDescription(), whole);
        QCOMPARE(status->accessibleName(), whole);

        // Wide enough, the same status is shown whole.
        view.resize(4000, view.height());
        // The new width reaches the label through the event loop, hence the retrying compare. With
        // nothing cut, the tip must be cleared again.
        QTRY_COMPARE(status->text(), whole);
        QVERIFY(status->toolTip().isEmpty());
    }

    void returnSubmitsAndShiftReturnBreaksTheLine() {
        CaptureViewFixture f;
        CaptureComposerView view(*f.store);
        auto* field = static_cast<CaptureComposerTextEdit*>(view.field());
        QTest::keyClicks(field, QStringLiteral("buy milk"));
        QCOMPARE(f.store->composerText(), QStringLiteral("buy milk"));
        QVERIFY(view.submitButton()->isEnabled());
        // Shift+Return must only add "\n" to the text; the capture list is checked to be still
        // empty before plain Return submits both lines as one capture.
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("and bread"));
        QCOMPARE(f.store->composerText(), QStringLiteral("buy milk\nand bread"));
        QVERIFY(f.store->reviewCaptures().isEmpty());

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        QCOMPARE(f.store->reviewCaptures().first().rawText, QStringLiteral("buy milk\nand bread"));
        QVERIFY(field->toPlainText().isEmpty());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("已安全保存"));
        QCOMPARE(view.counterLabel()->text(), QStringLiteral("0 / 4000"));
    }

    // Ctrl+Return is the button's: it does nothing while the button is
    // disabled, whereas Return hands any text to the store.
    void commandReturnOnlyWhileEnabled() {
        CaptureViewFixture f;
        CaptureComposerView view(*f.store);
        auto* field = static_cast<CaptureComposerTextEdit*>(view.field());
        // The text is set on the store, not typed, so the disabled button and the warning also
        // prove that the view follows changes made outside its field.
        f.store->setComposerText(QStringLiteral("a").repeated(4001));
        QVERIFY(!view.submitButton()->isEnabled());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("已超过 4000 字，请缩短后再整理。"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!f.store->errorMessage());
        QVERIFY(f.store->reviewCaptures().isEmpty());

        // Plain Return bypasses the button's guard, so the store itself refuses the 4001
        // characters: it reports an error, keeps the text for editing and creates no capture.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(f.store->errorMessage());
        QVERIFY(f.store->errorMessage()->startsWith(QStringLiteral("记录失败：")));
        QCOMPARE(f.store->composerText().size(), 4001);
        QVERIFY(f.store->reviewCaptures().isEmpty());

        f.store->setErrorMessage(std::nullopt);
        // At 4010 characters the button stays disabled and Ctrl+Return does nothing. Return gets
        // through, because the store drops the 20 trailing blanks and saves 3990 characters.
        f.store->setComposerText(QStringLiteral("a").repeated(3990) + QString(20, QLatin1Char(' ')));
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(f.store->reviewCaptures().isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        QCOMPARE(f.store->reviewCaptures().first().rawText.size(), 3990);

        f.store->setComposerText(QStringLiteral("ok"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.store->reviewCaptures().size(), 2);
    }

    void noSubmitWhileAnInputMethodComposes_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void noSubmitWhileAnInputMethodComposes() {
        QFETCH(bool, compact);
        CaptureViewFixture f;
        CaptureComposerView view(*f.store, compact);
        QWidget* field = view.field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("buy "));
        // Preedit text is shown in the field but not yet part of its content, so the store must
        // stay at "buy ". A Return pressed now belongs to the composition and must not submit half
        // a word.
        QInputMethodEvent preedit(QStringLiteral("mai"), {});
        QCoreApplication::sendEvent(field, &preedit);
        // Only the full layout's field has isComposing(); the compact one is a QLineEdit, for
        // which this cast would be invalid.
        if (!compact)
            QVERIFY(static_cast<CaptureComposerTextEdit*>(field)->isComposing());
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(f.store->reviewCaptures().isEmpty());
        QCOMPARE(f.store->composerText(), QStringLiteral("buy "));

        // A default event has an empty preedit, so sending it with a commit string ends the
        // composition and inserts the final text in one step. After that the same Return submits.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("买牛奶"));
        QCoreApplication::sendEvent(field, &commit);
        if (!compact)
            QVERIFY(!static_cast<CaptureComposerTextEdit*>(field)->isComposing());
        QCOMPARE(f.store->composerText(), QStringLiteral("buy 买牛奶"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        QCOMPARE(f.store->reviewCaptures().first().rawText, QStringLiteral("buy 买牛奶"));
    }

    void bothLayoutsEditTheSameText() {
        CaptureViewFixture f;
        CaptureComposerView full(*f.store);
        CaptureComposerView compact(*f.store, true);
        QVERIFY(!compact.statusLabel());
        QVERIFY(!compact.counterLabel());
        auto* line = qobject_cast<QLineEdit*>(compact.field());
        QVERIFY(line);
        QTest::keyClicks(line, QStringLiteral("note"));
        QCOMPARE(static_cast<CaptureComposerTextEdit*>(full.field())->toPlainText(), QStringLiteral("note"));
        // The "s" must land after "note", which also checks that the full field's cursor ends up
        // behind text that arrived from the other view, not in front of it.
        QTest::keyClicks(full.field(), QStringLiteral("s"));
        QCOMPARE(line->text(), QStringLiteral("notes"));

        // Return in the compact field submits whatever the guard says; blank
        // text is ignored by the store without a message.
        f.store->setComposerText(QStringLiteral("   "));
        QVERIFY(!compact.submitButton()->isEnabled());
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(f.store->reviewCaptures().isEmpty());
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(line->text(), QStringLiteral("   "));

        f.store->setComposerText(QStringLiteral("call mum"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        QVERIFY(line->text().isEmpty());
    }

    void backgroundFollowsReduceTransparency() {
        using CaptureComposerPresenter::background;
        // The tolerance allows for alpha being stored in steps: 0.24 × 255 is 61.2, and 61 / 255
        // reads back as about 0.239.
        QVERIFY(qAbs(background(true, false).alphaF() - 0.24f) < 0.01f);
        // With the second argument true the colour must be fully opaque whatever the first one
        // says.
        QCOMPARE(background(true, true).alpha(), 255);
        QCOMPARE(background(false, true).alpha(), 255);
        QVERIFY(background(false, false).alpha() < 255);
    }
};

QTEST_MAIN(CaptureComposerViewTest)
#include "tst_CaptureComposerView.moc"
