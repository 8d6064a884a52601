// The engine label of a capture, for every router mode the store and older
// data files write.
#include "capture/AmbrelCapture.h"
#include "language/Localization.h"
#include "views/capture/CaptureRoutingLabel.h"

#include <QTest>

using OptionalText = std::optional<QString>;
// QTest columns are looked up by meta type, so the optional has to be declared before the class
// can use it in addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalText)

class CaptureRoutingLabelTest : public QObject {
    Q_OBJECT

private slots:
    // The language preference is global state. QTest runs this after each row and each test
    // function, so the switch in englishLabels() cannot leak into label(), whose rows expect
    // Chinese text.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // Each row pairs a mode and a version with the expected label. Both inputs are optional, so an
    // absent value and an empty string are separate cases.
    void label_data() {
        QTest::addColumn<OptionalText>("mode");
        QTest::addColumn<OptionalText>("version");
        QTest::addColumn<QString>("label");
        const auto text = [](const char* value) { return OptionalText(QString::fromUtf8(value)); };
        const OptionalText none;
        QTest::newRow("client codex") << text("client_codex") << none << QStringLiteral("本机 Codex 整理");
        QTest::newRow("local codex") << text("local_codex") << none << QStringLiteral("本机 Codex 整理");
        QTest::newRow("local codex pending") << text("local_codex_pending") << text("mac-codex-exec-1")
                                             << QStringLiteral("本机 Codex 整理");
        QTest::newRow("server") << text("hybrid_minimax") << none << QStringLiteral("服务器智能整理");
        QTest::newRow("fallback") << text("hybrid_fallback") << none << QStringLiteral("规则整理");
        QTest::newRow("deterministic") << text("deterministic") << none << QStringLiteral("规则整理");
        QTest::newRow("rules pending") << text("local_rules_pending") << text("mac-local-rules-1")
                                       << QStringLiteral("规则整理");
        QTest::newRow("rules") << text("local_rules") << none << QStringLiteral("规则整理");
        QTest::newRow("custom api pending") << text("custom_api_pending") << text("mac-custom-api-1")
                                            << QStringLiteral("自定义 API 整理");
        QTest::newRow("custom api") << text("custom_api") << none << QStringLiteral("自定义 API 整理");
        // The router version decides for stored captures, codex before minimax.
        QTest::newRow("stored codex and minimax") << text("stored") << text("codex-minimax-2")
                                                  << QStringLiteral("本机 Codex 整理");
        QTest::newRow("stored minimax") << text("stored") << text("hybrid-minimax-1") << QStringLiteral("服务器智能整理");
        // A version naming neither engine falls back to the rules label, and the next row shows
        // that a missing version does the same.
        QTest::newRow("stored other") << text("stored") << text("v3") << QStringLiteral("规则整理");
        QTest::newRow("stored without version") << text("stored") << none << QStringLiteral("规则整理");
        // The version match is case-sensitive: "Codex-1" does not count as codex and falls through
        // to the rules label, just like "v3".
        QTest::newRow("stored Codex capitalised") << text("stored") << text("Codex-1") << QStringLiteral("规则整理");
        // Modes compare exactly.
        QTest::newRow("mode in capitals") << text("LOCAL_CODEX") << none << QStringLiteral("整理方式待确认");
        // The version is no help to an unrecognised mode: "codex" here would give the Codex label
        // under "stored", yet the result stays unconfirmed.
        QTest::newRow("unknown mode") << text("cloud") << text("codex") << QStringLiteral("整理方式待确认");
        QTest::newRow("empty mode") << text("") << none << QStringLiteral("整理方式待确认");
        // A missing mode is not read as "stored", so the codex version is ignored here too.
        QTest::newRow("no mode") << none << text("codex") << QStringLiteral("整理方式待确认");
    }
    void label() {
        QFETCH(OptionalText, mode);
        QFETCH(OptionalText, version);
        QFETCH(QString, label);
        AmbrelCapture capture = AmbrelCapture::received(std::nullopt, QStringLiteral("记一下"), TaskSource::macText,
                                                        QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
        // The factory is not given a routing mode or version, so both are set on the finished
        // capture. The text, source and times are filler for this check.
        capture.routerMode = mode;
        capture.routerVersion = version;
        QCOMPARE(CaptureRoutingLabel::routingLabel(capture), label);
    }

    // These calls go to the overload that takes mode and version directly, so no capture is
    // needed. The last one checks that the unconfirmed text is translated as well.
    void englishLabels() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(CaptureRoutingLabel::routingLabel(QStringLiteral("custom_api"), std::nullopt),
                 QStringLiteral("Custom API"));
        QCOMPARE(CaptureRoutingLabel::routingLabel(QStringLiteral("local_rules"), std::nullopt),
                 QStringLiteral("On-device rules"));
        QCOMPARE(CaptureRoutingLabel::routingLabel(std::nullopt, std::nullopt), QStringLiteral("Engine to be confirmed"));
    }
};

// The labels are plain strings, so a core application without a display is enough. The moc include
// after it is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(CaptureRoutingLabelTest)
#include "tst_CaptureRoutingLabel.moc"
