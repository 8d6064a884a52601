// No text a user sees names a Mac or its keychain: on Linux the data sits on
// "this computer" and the key in "the system keyring". Both languages of the
// table are read, and every string literal in the sources, so a text that
// never reached the table is caught too.
#include "language/LocalizationTable.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Texts a peer reads byte for byte, not the user: they stay as they are.
// Each is the source file (below src/) and a piece of the literal.
const QList<std::pair<QString, QString>> sourceExceptions{
    // The model's prompt names the machine that resolves the time phrases.
    {u"core/planning/CodexCapturePromptBuilder.cpp"_s, u"Mac 会用这些片段"_s},
    // Product names the memory filter lets pass, as written in notes.
    {u"persistence/engines/memoryfilter/Guessability.cpp"_s, u"ipados|macos"_s},
};

void addWordRows() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("Mac") << u"\\bMac\\b"_s;
    QTest::newRow("macOS") << u"(?i)\\bmacOS\\b"_s;
    QTest::newRow("Keychain") << u"Keychain"_s;
    QTest::newRow("钥匙串") << u"钥匙串"_s;
}

} // namespace

class tst_LinuxWording : public QObject {
    Q_OBJECT

private slots:
    void tableTexts_data() { addWordRows(); }
    void tableTexts() {
        QFETCH(QString, pattern);
        const QRegularExpression word(pattern);
        QStringList found;
        for (const auto list : {LocalizationTable::englishEntriesShell(), LocalizationTable::englishEntriesAmbrel(),
                                LocalizationTable::englishEntriesAgent(), LocalizationTable::englishEntriesDemo(),
                                LocalizationTable::englishEntriesPort()})
            for (const LocalizationTable::Entry& entry : list)
                for (const char16_t* text : {entry.key, entry.english})
                    if (word.match(QString::fromUtf16(text)).hasMatch())
                        found.append(QString::fromUtf16(text));
        QCOMPARE(found, QStringList());
    }

    void sourceLiterals_data() { addWordRows(); }
    void sourceLiterals() {
        QFETCH(QString, pattern);
        const QRegularExpression word(pattern);
        // A quoted run: "…" with its escapes.
        static const QRegularExpression literal(u"\"(?:[^\"\\\\]|\\\\.)*\""_s);
        const QDir sources(QStringLiteral(AMBREL_TEST_DATA_DIR "/../../../src"));
        QVERIFY(sources.exists(u"core/language/LocalizationTable.cpp"_s));
        QStringList found;
        int files = 0;
        QDirIterator it(sources.path(), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = sources.relativeFilePath(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            int number = 0;
            for (const QByteArray& bytes : file.readAll().split('\n')) {
                ++number;
                const QString line = QString::fromUtf8(bytes).trimmed();
                if (line.startsWith(u"//") || line.startsWith(u"#include"))
                    continue;
                for (const QRegularExpressionMatch& match : literal.globalMatch(line)) {
                    const QString text = match.captured();
                    if (!word.match(text).hasMatch())
                        continue;
                    const bool excepted = std::any_of(
                        sourceExceptions.cbegin(), sourceExceptions.cend(),
                        [&](const auto& exception) { return exception.first == relative && text.contains(exception.second); });
                    if (!excepted)
                        found.append(relative + u':' + QString::number(number) + u' ' + text);
                }
            }
        }
        QVERIFY(files > 100);
        QCOMPARE(found, QStringList());
    }
};

QTEST_APPLESS_MAIN(tst_LinuxWording)
#include "tst_LinuxWording.moc"
