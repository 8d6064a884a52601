#include "engines/CodexMemoryContextProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Environment = QMap<QString, QString>;

class TestCodexMemoryContextProvider : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString memoryPath() const { return m_dir->filePath(u"MEMORY.md"_s); }

    void writeMemory(const QByteArray& contents) {
        QFile f(memoryPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the memory file");
        f.write(contents);
    }

    QList<CodexMemoryExcerpt> excerpts(const QString& text) const {
        return CodexMemoryContextProvider(memoryPath()).relevantExcerpts(text);
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void scoresSharedWords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("score");
        // Whole query 12, the five-character word 4, four ideograph pairs 4.
        QTest::newRow("whole Chinese query") << u"发布会准备"_s << u"周五前完成发布会准备"_s << 20;
        QTest::newRow("two of three words") << u"Fix login crash"_s << u"The login page had a crash."_s << 8;
        QTest::newRow("only short words") << u"a to ok"_s << u"a ok to"_s << 0;
        QTest::newRow("case folded") << u"DEPLOY"_s << u"deploy the site"_s << 16;
        // Ideographs apart in the query become neighbours once the others drop.
        QTest::newRow("pairs across other characters") << u"发 x 布"_s << u"发布"_s << 1;
        QTest::newRow("canonically equivalent") << u"cafe\u0301"_s << u"caf\u00e9 menu"_s << 16;
    }
    void scoresSharedWords() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(int, score);
        QCOMPARE(CodexMemoryContextProvider::relevance(u"Title"_s, text, query), score);
    }

    void stableIDs() {
        QCOMPARE(CodexMemoryContextProvider::stableID(QString()), u"cbf29ce484222325"_s);
        QCOMPARE(CodexMemoryContextProvider::stableID(u"a"_s), u"af63dc4c8601ec8c"_s);
    }

    // What can reach the model out of one file: only section bodies, without
    // credential lines and key material (an END marker without its BEGIN
    // included); a sensitive title is replaced.
    void keepsSecretsOut() {
        writeMemory("release preamble line\n"
                    "# Task Group: Release checklist\n"
                    "release notes go out friday\n"
                    "Password: hunter2 for release\n"
                    "export OPENAI_API_KEY=release\n"
                    "use sk-abcdefgh1234 for release\n"
                    "release signing key:\n"
                    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
                    "b3BlbnNzaC1rZXktdjEAAAAA\n"
                    "short release\n"
                    "-----END OPENSSH PRIVATE KEY-----\n"
                    "deadbeefdeadbeefdeadbeefdeadbeef release hash\n"
                    "  # Task Group: indented stays body\n"
                    "# Task Group: token rotation\n"
                    "rotate release keys monthly\n"
                    "-----END release CERTIFICATE-----\n"
                    "# Task Group:\r\n"
                    "release day lunch\n"
                    "# Task Group: unterminated\n"
                    "-----BEGIN RSA PRIVATE KEY-----\n"
                    "release MIIEpAIBAAKCAQEA\n");
        const QList<CodexMemoryExcerpt> found = excerpts(u"release friday lunch monthly"_s);
        QCOMPARE(found.size(), 3);
        // Equal scores: ascending titles; the replaced title keeps the id of
        // the title written in the file.
        QCOMPARE(found[0].title, QString());
        QCOMPARE(found[0].id, u"memory-cbf29ce484222325"_s);
        QCOMPARE(found[0].text, u"release day lunch"_s);
        QCOMPARE(found[1].title, u"Release checklist"_s);
        QCOMPARE(found[1].text, u"release notes go out friday\nrelease signing key:\n  # Task Group: indented stays body"_s);
        QCOMPARE(found[2].title, u"本机 Codex 相关记忆"_s);
        QCOMPARE(found[2].id, u"memory-"_s + CodexMemoryContextProvider::stableID(u"token rotation"_s));
        QCOMPARE(found[2].text, u"rotate release keys monthly"_s);
    }

    // One shared everyday word is chance: an excerpt goes only when it shares
    // more than one word (for Chinese, more than one pair's worth) with the capture.
    void choosesOnlyExcerptsSharingMoreThanOneWord_data() {
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("capture");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("only call") << u"call mum every sunday evening"_s << u"call the bank about the card"_s << false;
        QTest::newRow("call plus function words") << u"call the plumber about the sink"_s
                                                   << u"call the bank about the card"_s << false;
        QTest::newRow("two words") << u"call mum every sunday evening"_s << u"call mum on sunday"_s << true;
        QTest::newRow("only one chinese word") << u"每周日给妈妈打电话"_s << u"给银行打电话"_s << false;
        QTest::newRow("chinese words") << u"每周日给妈妈打电话"_s << u"周日打电话给妈妈"_s << true;
        QTest::newRow("one word capture") << u"deploy the site on friday"_s << u"deploy"_s << false;
    }
    void choosesOnlyExcerptsSharingMoreThanOneWord() {
        QFETCH(QString, memory);
        QFETCH(QString, capture);
        QFETCH(bool, chosen);
        writeMemory("# Task Group: habits\n" + memory.toUtf8() + "\n");
        QCOMPARE(excerpts(capture).size(), chosen ? 1 : 0);
    }

    void sensitiveLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sensitive");
        QTest::newRow("api key variable") << u"API_KEY=abc"_s << true;
        QTest::newRow("inside a longer word") << u"the tokenizer is slow"_s << true;
        QTest::newRow("bearer") << u"Authorization: Bearer x"_s << true;
        QTest::newRow("32 hex characters") << u"id 0123456789abcdef0123456789abcdef"_s << true;
        QTest::newRow("base64 body") << u"MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8A+/="_s << true;
        QTest::newRow("chinese password") << u"邮箱密码：hunter2"_s << true;
        QTest::newRow("chinese passphrase") << u"网银口令 8812"_s << true;
        QTest::newRow("chinese key after a latin word") << u"root 密钥 在抽屉里"_s << true;
        QTest::newRow("chinese private key") << u"服务器私钥放在 U 盘"_s << true;
        QTest::newRow("chinese verification code") << u"短信验证码 553201"_s << true;
        QTest::newRow("chinese seed phrase") << u"钱包助记词"_s << true;
        QTest::newRow("chinese id number") << u"身份证号码 1101"_s << true;
        QTest::newRow("chinese card number") << u"银行卡号 6222"_s << true;
        QTest::newRow("traditional password") << u"信箱密碼"_s << true;
        QTest::newRow("pwd") << u"pwd: tulip-88"_s << true;
        QTest::newRow("PIN") << u"PIN 482913"_s << true;
        QTest::newRow("phone unlock PIN") << u"phone unlock PIN 1357"_s << true;
        QTest::newRow("login pass") << u"login pass: river7"_s << true;
        QTest::newRow("full-width API key") << u"\uFF21\uFF30\uFF29 \uFF4B\uFF45\uFF59\uFF1Aabc"_s << true;
        QTest::newRow("credentials with pw") << u"credentials user=wang pw=lotus"_s << true;
        QTest::newRow("access code") << u"office access code 7781"_s << true;
        QTest::newRow("passphrase") << u"passphrase: correct horse battery"_s << true;
        QTest::newRow("passcode in capitals") << u"GARAGE PASSCODE 0912"_s << true;
        QTest::newRow("seed phrase") << u"wallet seed phrase in the safe"_s << true;
        QTest::newRow("2FA backup") << u"2FA backup codes printed"_s << true;
        QTest::newRow("OTP") << u"bank OTP goes to the old phone"_s << true;
        QTest::newRow("github token") << u"use ghp_1A2b3C4d5E6f7G8h9I0jKlMnOp for CI"_s << true;
        QTest::newRow("aws key id") << u"deploy as AKIAIOSFODNN7EXAMPLE"_s << true;
        QTest::newRow("random value without a word") << u"wifi at mum's: Xq7pL2vR9sKd4TzW"_s << true;
        QTest::newRow("key block marker") << u"-----BEGIN EC PRIVATE KEY-----"_s << true;
        QTest::newRow("spaced chinese password") << u"邮箱密 码：hunter2"_s << true;
        QTest::newRow("ideographic space") << u"网银密\u3000码 8812"_s << true;
        QTest::newRow("chinese card number short") << u"工资卡号 6222 0201"_s << true;
        QTest::newRow("chinese token") << u"接口令牌在配置里"_s << true;
        QTest::newRow("traditional key") << u"伺服器金鑰放在抽屜"_s << true;
        QTest::newRow("traditional verification code") << u"簡訊驗證碼 553201"_s << true;
        QTest::newRow("traditional seed phrase") << u"錢包助記詞"_s << true;
        QTest::newRow("traditional card number") << u"銀行卡號 6222"_s << true;
        QTest::newRow("traditional recovery code") << u"帳號恢復碼在抽屜"_s << true;
        QTest::newRow("CVV") << u"信用卡 CVV 123"_s << true;
        QTest::newRow("chinese prose sharing a character") << u"密切关注发布，口头同步给团队"_s << false;
        QTest::newRow("chinese weekly report") << u"周报每周五交"_s << false;
        QTest::newRow("chinese spaced prose") << u"周报 每周五 交给 王 经理"_s << false;
        QTest::newRow("traditional prose") << u"週報每週五交給經理"_s << false;
        QTest::newRow("deep work") << u"prefers mornings for deep work"_s << false;
        QTest::newRow("words around short ones") << u"ping the spinning pipeline, passing shopping options"_s << false;
        QTest::newRow("dated name") << u"release-2026-12-13-final build notes"_s << false;
        QTest::newRow("phone number") << u"call the plumber at 13800138000"_s << false;
        QTest::newRow("31 hex characters") << u"id 0123456789abcdef0123456789abcde"_s << true;
        QTest::newRow("15 letters and digits") << u"ticket a1b2c3d4e5f6g7h"_s << false;
        QTest::newRow("plain prose") << u"Ship the release on Friday"_s << false;
        QTest::newRow("path with dots") << u"see docs/release/notes.md and src/app/main.cpp"_s << false;
    }
    void sensitiveLines() {
        QFETCH(QString, line);
        QFETCH(bool, sensitive);
        QCOMPARE(CodexMemoryContextProvider::isSensitive(line), sensitive);
    }

    // At most three excerpts and 2400 characters in all, best first.
    void ordersAndBudgets() {
        const QByteArray longLine = QByteArray("x ").repeated(650);
        writeMemory("# Task Group: b\nplan\n"
                    "# Task Group: a\nplan launch\n" +
                    QByteArray("# Task Group: long one\nplan launch party  ") + longLine +
                    "\n# Task Group: long two\nplan launch party  " + longLine +
                    "\n# Task Group: weak\nlaunch\n");
        const QList<CodexMemoryExcerpt> found = excerpts(u"plan launch party"_s);
        // The two long ones spend the whole budget.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].title, u"long one"_s);
        QCOMPARE(found[1].title, u"long two"_s);
        QCOMPARE(found[1].text.size(), 1200);

        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines.append(u"plan kit %1"_s.arg(i));
        writeMemory("# Task Group: a many\n" + lines.join(u'\n').toUtf8() +
                    "\n# Task Group: b\nplan kit\n# Task Group: c\nplan kit\n# Task Group: d\nplan kit\n");
        const QList<CodexMemoryExcerpt> capped = excerpts(u"plan kit"_s);
        QCOMPARE(capped.size(), 3);
        QCOMPARE(capped[0].text, lines.mid(0, 90).join(u'\n'));
        QCOMPARE(capped[1].title, u"b"_s);
        QCOMPARE(capped[2].title, u"c"_s);
    }

    // Bad files give nothing, at once.
    void unreadableFilesGiveNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("over the size limit") << u"oversized"_s;
        QTest::newRow("not UTF-8") << u"latin1"_s;
        QTest::newRow("FIFO") << u"fifo"_s;
        QTest::newRow("link to /dev/zero") << u"zero"_s;
        QTest::newRow("blank text") << u"blank"_s;
    }
    void unreadableFilesGiveNothing() {
        QFETCH(QString, kind);
        const QByteArray section = "# Task Group: plan\nplan the week\n";
        QString query = u"plan"_s;
        if (kind == u"oversized")
            writeMemory(section + QByteArray(CodexMemoryContextProvider::maximumFileBytes + 1 - section.size(), ' '));
        else if (kind == u"latin1")
            writeMemory(section + "caf\xe9\n");
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(memoryPath()).constData(), 0600), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(u"/dev/zero"_s, memoryPath()));
        else if (kind == u"blank") {
            writeMemory(section);
            query = u" \n\t"_s;
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(excerpts(query).isEmpty());
        QVERIFY(clock.elapsed() < 2000);
    }

    void readsAFileAtTheSizeLimit() {
        const QByteArray section = "# Task Group: plan\nplan the week\n";
        writeMemory(section + QByteArray(CodexMemoryContextProvider::maximumFileBytes - section.size(), ' '));
        QCOMPARE(excerpts(u"plan week"_s).size(), 1);
    }

    void findsTheMemoryFile_data() {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QString>("expected"); // empty: no file at all
        QTest::newRow("CODEX_HOME") << Environment{{u"CODEX_HOME"_s, u"/tmp/codex"_s}}
                                    << u"/tmp/codex/memories/MEMORY.md"_s;
        QTest::newRow("home folder") << Environment{} << QDir::homePath() + u"/.codex/memories/MEMORY.md"_s;
        QTest::newRow("CODEX_HOME set but empty") << Environment{{u"CODEX_HOME"_s, QString()}} << QString();
    }
    void findsTheMemoryFile() {
        QFETCH(Environment, environment);
        QFETCH(QString, expected);
        const CodexMemoryContextProvider provider(std::nullopt, environment);
        QCOMPARE(provider.memoryPath().value_or(QString()), expected);
        QVERIFY(provider.relevantExcerpts(u"plan"_s).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCodexMemoryContextProvider)
#include "tst_CodexMemoryContextProvider.moc"
