#include "engines/CodexMemoryContextProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

    // What one table of notes gives when each note is a memory file of its
    // own, read by the provider as a capture would.
    struct TableOutcome {
        int credentials = 0, ordinary = 0, dropped = 0, withWord = 0, droppedWithWord = 0;
        QStringList leaked, lost;
    };
    TableOutcome runTable(const QString& table) {
        TableOutcome out;
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("cannot read %s", qPrintable(table));
        const QString lead = u"household notes for the week"_s;
        for (const QString& row : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (row.startsWith(u'#'))
                continue;
            const QStringList fields = row.split(u'\t');
            if (fields.size() != 3 ||
                (fields[0] != u"credential"_s && fields[0] != u"ordinary"_s && fields[0] != u"ordinary-with-word"_s))
                qFatal("malformed row in %s: %s", qPrintable(table), qPrintable(row));
            const QString text = QString(fields[2]).replace(u"\\n"_s, u"\n"_s);
            writeMemory("# Task Group: household notes\n" + lead.toUtf8() + "\n" + text.toUtf8() + "\n");
            const QList<CodexMemoryExcerpt> found = excerpts(u"household notes"_s);
            const QString sent = found.isEmpty() ? QString() : found[0].title + u'\n' + found[0].text;
            if (fields[0] == u"credential"_s) {
                ++out.credentials;
                for (const QString& secret : fields[1].split(u'|'))
                    if (sent.contains(secret))
                        out.leaked.append(text);
                continue;
            }
            const bool hasWord = fields[0] == u"ordinary-with-word"_s;
            (hasWord ? out.withWord : out.ordinary) += 1;
            if (found.size() != 1 || found[0].text != lead + u'\n' + text) {
                (hasWord ? out.droppedWithWord : out.dropped) += 1;
                out.lost.append(text);
            }
        }
        return out;
    }
    static QStringList tableFiles() {
        const QDir tables(QStringLiteral(AMBREL_TEST_DATA_DIR "/memory-filter"));
        QStringList paths;
        for (const QString& name : tables.entryList({u"*.tsv"_s}, QDir::Files, QDir::Name))
            paths.append(tables.filePath(name));
        return paths;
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
        // Words count whole: neither the query nor a word matches inside a longer word.
        QTest::newRow("inside a longer word") << u"review"_s << u"reviewed twice"_s << 0;
        QTest::newRow("query inside a longer word") << u"meeting notes"_s << u"footnotes of meetings"_s << 0;
        QTest::newRow("whole word beside punctuation") << u"review"_s << u"(review) done"_s << 16;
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
    // included), and nothing of a section under a sensitive title.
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
        QCOMPARE(found.size(), 2);
        // Equal scores: ascending titles.
        QCOMPARE(found[0].title, QString());
        QCOMPARE(found[0].text, u"release day lunch"_s);
        QCOMPARE(found[1].title, u"Release checklist"_s);
        QCOMPARE(found[1].text, u"release notes go out friday\nrelease signing key:\n  # Task Group: indented stays body"_s);
        // Ids come from the place in the file and the title shown.
        QCOMPARE(found[0].id, u"memory-"_s + CodexMemoryContextProvider::stableID(u"2\n"_s));
        QCOMPARE(found[1].id, u"memory-"_s + CodexMemoryContextProvider::stableID(u"0\nRelease checklist"_s));
    }

    // People file secrets under a title that says so, with lines that look
    // harmless alone: none of them goes, and no id or title gives the hidden
    // title away.
    void sendsNothingUnderASensitiveTitle_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("Chinese") << QByteArray("各种密码");
        QTest::newRow("English") << QByteArray("Passwords");
        QTest::newRow("spaced out") << QByteArray("P a s s w o r d s");
        QTest::newRow("full-width") << QString(u"ＰＡＳＳＷＯＲＤＳ"_s).toUtf8();
        QTest::newRow("Cyrillic letters") << QString(u"P\u0430sswords"_s).toUtf8();
        QTest::newRow("Arabic") << QString(u"كلمات المرور"_s).toUtf8();
        QTest::newRow("Polish") << QByteArray("Hasła");
        QTest::newRow("Polish with a password") << QByteArray("Hasła: Wisla!2024");
        QTest::newRow("Turkish") << QByteArray("Şifreler");
        QTest::newRow("Turkish capitals") << QByteArray("ŞİFRELER");
        QTest::newRow("Dutch") << QByteArray("Wachtwoorden");
        QTest::newRow("Swedish") << QByteArray("Lösenord");
        QTest::newRow("Vietnamese") << QByteArray("Mật khẩu");
        QTest::newRow("Indonesian") << QByteArray("Kata sandi");
        QTest::newRow("Greek") << QByteArray("Κωδικοί");
        QTest::newRow("Hebrew") << QByteArray("סיסמאות");
        QTest::newRow("Hindi") << QByteArray("पासवर्ड");
        QTest::newRow("Thai") << QByteArray("รหัสผ่าน");
        QTest::newRow("Ukrainian") << QByteArray("Паролі");
    }
    void sendsNothingUnderASensitiveTitle() {
        QFETCH(QByteArray, title);
        writeMemory("# Task Group: " + title + "\n"
                    "招行 bank 135790\n"
                    "家里 wifi HomeNet 88886666\n"
                    "front door 4821#\n"
                    "taobao account lily.w / Lily@2024\n"
                    "# Task Group: household\n"
                    "bank opens 9:00 at home\n");
        const QList<CodexMemoryExcerpt> found = excerpts(u"home bank account door wifi"_s);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].title, u"household"_s);
        QCOMPARE(found[0].text, u"bank opens 9:00 at home"_s);
        QCOMPARE(found[0].id, u"memory-"_s + CodexMemoryContextProvider::stableID(u"1\nhousehold"_s));
    }

    // Only a title that files credentials withholds a section, and says so
    // in the log; a title that reads like a value elsewhere ("rtq216 rtz216")
    // is shown, and one that holds a value is left out while its body goes.
    void titleAloneWithholdsOnlyCredentials_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withheld");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("two letter-and-digit groups") << u"rtq216 rtz216 notes"_s << false << u"rtq216 rtz216 notes"_s;
        QTest::newRow("a model number") << u"CR2032 batteries"_s << false << u"CR2032 batteries"_s;
        QTest::newRow("a value in the title") << u"NAS Sunflower#88 notes"_s << false << QString();
        QTest::newRow("credentials") << u"Logins"_s << true << QString();
        QTest::newRow("French") << u"mots de passe"_s << true << QString();
    }
    void titleAloneWithholdsOnlyCredentials() {
        QFETCH(QString, title);
        QFETCH(bool, withheld);
        QFETCH(QString, shownTitle);
        writeMemory("# Task Group: " + title.toUtf8() + "\nbuy milk and bread for the weekend\n");
        if (withheld)
            QTest::ignoreMessage(QtInfoMsg, "memory: section 0 withheld for its title");
        const QList<CodexMemoryExcerpt> found = excerpts(u"buy milk bread weekend"_s);
        QCOMPARE(found.size(), withheld ? 0 : 1);
        if (withheld)
            return;
        QCOMPARE(found[0].title, shownTitle);
        QCOMPARE(found[0].text, u"buy milk and bread for the weekend"_s);
        QCOMPARE(found[0].id, u"memory-"_s + CodexMemoryContextProvider::stableID(u"0\n"_s + shownTitle));
    }

    // Two sections of one title are two excerpts with ids of their own.
    void idsTellSectionsOfOneTitleApart() {
        writeMemory("# Task Group: launch plan\nlaunch plan draft\n# Task Group: launch plan\nlaunch plan final\n");
        const QList<CodexMemoryExcerpt> found = excerpts(u"launch plan"_s);
        QCOMPARE(found.size(), 2);
        QVERIFY(found[0].id != found[1].id);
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
        // Words match whole, in every script: "review" is not in "reviewed".
        QTest::newRow("words inside longer words") << u"the reviewed footnotes pile up"_s << u"review the notes"_s
                                                   << false;
        QTest::newRow("whole words beside punctuation") << u"Review: notes from Monday"_s << u"review notes"_s << true;
        QTest::newRow("Cyrillic inside longer words") << u"переписка с поставщиками"_s << u"писка поставщик"_s
                                                      << false;
        QTest::newRow("Cyrillic words") << u"звонок поставщику в понедельник"_s << u"поставщику звонок"_s << true;
        QTest::newRow("Thai words without spaces") << u"ประชุมทีมการตลาดวันจันทร์"_s << u"ประชุม การตลาด"_s << true;
    }
    void choosesOnlyExcerptsSharingMoreThanOneWord() {
        QFETCH(QString, memory);
        QFETCH(QString, capture);
        QFETCH(bool, chosen);
        writeMemory("# Task Group: habits\n" + memory.toUtf8() + "\n");
        QCOMPARE(excerpts(capture).size(), chosen ? 1 : 0);
    }

    // Notes as people keep them, each in a section the capture matches.
    // Credential rows name what must not reach the model ("|" between
    // several); ordinary rows, none with a credential word of the filter's
    // own list, must arrive whole.
    void memoryNotesAsPeopleWriteThem_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("secret");
        QTest::newRow("password with a label") << u"Gmail password: Tr0ub4dor&3"_s << u"Tr0ub4dor&3"_s;
        QTest::newRow("Chinese label, value on the next line") << u"Gmail 密码：\nSunflower#42"_s << u"Sunflower#42"_s;
        QTest::newRow("login said to be on the next line") << u"the login is on the next line\nwang.lei / Sunflower#42"_s << u"Sunflower#42|wang.lei"_s;
        QTest::newRow("login label, name and password below") << u"Login:\nli.na@example.com\nMovie2024!"_s << u"Movie2024!"_s;
        QTest::newRow("password line below the host") << u"ssh root@10.0.0.5 password on the next line\nHunter2024"_s << u"Hunter2024"_s;
        QTest::newRow("URL user part") << u"db: postgres://app:S3cretPass@db.internal:5432/app"_s << u"S3cretPass"_s;
        QTest::newRow("glued command option") << u"mysql -h 10.0.0.5 -uroot -pRootPass123 app"_s << u"RootPass123"_s;
        QTest::newRow("sshpass") << u"sshpass -p 'Winter2024!' ssh deploy@10.0.0.5"_s << u"Winter2024!"_s;
        QTest::newRow("requirepass") << u"redis.conf: requirepass foobared42"_s << u"foobared42"_s;
        QTest::newRow("unseal key") << u"vault unseal key 1: 4PQRr8mN2vWx"_s << u"4PQRr8mN2vWx"_s;
        QTest::newRow("backup codes") << u"GitHub backup codes: 1a2b3-4c5d6 7e8f9-0a1b2"_s << u"1a2b3-4c5d6"_s;
        QTest::newRow("curl user option") << u"curl -u admin:hunter22 https://nas.local/api"_s << u"hunter22"_s;
        QTest::newRow("basic auth pair") << u"nginx basic auth: ops / Green#Tea9"_s << u"Green#Tea9"_s;
        QTest::newRow("basic auth value") << u"header Basic b3BzOmdyZWVudGVh for the proxy"_s << u"b3BzOmdyZWVudGVh"_s;
        QTest::newRow("router login pair") << u"router login: admin / admin888"_s << u"admin888"_s;
        QTest::newRow("bare admin pair") << u"admin / admin888"_s << u"admin888"_s;
        QTest::newRow("bare root pair") << u"root / toor"_s << u"toor"_s;
        QTest::newRow("Chinese login pair") << u"登录：zhangsan / Zs@123456"_s << u"Zs@123456"_s;
        QTest::newRow("account and password pair") << u"账号：13800138000 / Aa123456"_s << u"Aa123456"_s;
        QTest::newRow("spaced pair in a wifi note") << u"Wi-Fi\nHomeNet / Xq7pL2vR9sKd4TzW"_s << u"Xq7pL2vR9sKd4TzW"_s;
        QTest::newRow("lines under a sensitive sub-heading") << u"## 密码\n招行 135790\nnetflix Movie2024\n## 购物"_s
                                                             << u"135790|Movie2024"_s;
        QTest::newRow("bare card number") << u"4111 1111 1111 1111"_s << u"4111 1111 1111 1111"_s;
        QTest::newRow("dashed card number") << u"5500-0000-0000-0004 exp 12/27"_s << u"5500-0000-0000-0004"_s;
        QTest::newRow("bare UnionPay number") << u"6228480402564890018"_s << u"6228480402564890018"_s;
        QTest::newRow("card number in a sentence") << u"visa ending 4532015112830366 for travel"_s << u"4532015112830366"_s;
        QTest::newRow("twelve-word phrase") << u"legal winner thank year wave sausage worth useful legal winner thank yellow"_s << u"sausage"_s;
        QTest::newRow("twenty-four-word phrase") << u"letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic bless"_s << u"bless"_s;
        QTest::newRow("phrase over numbered lines") << u"1. scissors 2. invite 3. lock 4. maple 5. supreme 6. raw\n7. rapid 8. void 9. congress 10. muscle 11. digital 12. elegant"_s << u"scissors|elegant"_s;
        QTest::newRow("phrase after a label") << u"wallet: legal winner thank year wave sausage worth useful legal winner thank yellow"_s << u"sausage"_s;
        QTest::newRow("door code") << u"door code 4821#"_s << u"4821"_s;
        QTest::newRow("gate code") << u"Gate code is 1357"_s << u"1357"_s;
        QTest::newRow("garage code") << u"garage code: 8642"_s << u"8642"_s;
        QTest::newRow("alarm code") << u"alarm code 7319"_s << u"7319"_s;
        QTest::newRow("Chinese door code") << u"门禁码 3906#"_s << u"3906"_s;
        QTest::newRow("Chinese open code") << u"小区开门码 *2580"_s << u"2580"_s;
        QTest::newRow("door entry with a value") << u"单元门禁 2580#"_s << u"2580"_s;
        QTest::newRow("payment PIN with its length") << u"微信支付 6 位数 246810"_s << u"246810"_s;
        QTest::newRow("payment PIN") << u"支付宝 付款 135791"_s << u"135791"_s;
        QTest::newRow("safe combination") << u"保险柜 6 位 080808"_s << u"080808"_s;
        QTest::newRow("pinyin") << u"mima: qwe12345"_s << u"qwe12345"_s;
        QTest::newRow("pinyin in Chinese") << u"邮箱 mima 是 abc12345"_s << u"abc12345"_s;
        QTest::newRow("pinyin spaced") << u"mi ma 8866aa"_s << u"8866aa"_s;
        QTest::newRow("letters spaced out") << u"p a s s w o r d: blue-moon-77"_s << u"blue-moon-77"_s;
        QTest::newRow("dash inside a Chinese word") << u"密-码：Hello2024"_s << u"Hello2024"_s;
        QTest::newRow("dot inside a Chinese word") << u"网银密.码 888999"_s << u"888999"_s;
        QTest::newRow("space inside a Chinese word") << u"密 码 是 Qwer1234"_s << u"Qwer1234"_s;
        QTest::newRow("leet spelling") << u"p@ssw0rd: Xyz-7788"_s << u"Xyz-7788"_s;
        QTest::newRow("full-width password") << u"ＰＡＳＳＷＯＲＤ：ｒｉｖｅｒ７"_s << u"ｒｉｖｅｒ７"_s;
        QTest::newRow("full-width PIN") << u"ＰＩＮ ４８２９"_s << u"４８２９"_s;
        QTest::newRow("full-width pass") << u"ｌｏｇｉｎ ｐａｓｓ：ｒｉｖｅｒ７"_s << u"ｒｉｖｅｒ７"_s;
        QTest::newRow("Chinese passphrase") << u"口令：天王盖地虎"_s << u"天王盖地虎"_s;
        QTest::newRow("salary card number") << u"工资卡号6222020200112233446"_s << u"6222020200112233446"_s;
        QTest::newRow("wifi with a value") << u"wifi: HomeNet2024!"_s << u"HomeNet2024!"_s;
        QTest::newRow("Chinese wifi password") << u"家里 WiFi 密码 88886666"_s << u"88886666"_s;
        QTest::newRow("OTP") << u"OTP 553201"_s << u"553201"_s;
        QTest::newRow("2FA code") << u"2FA code: 553 201"_s << u"553 201"_s;
        QTest::newRow("MFA") << u"MFA: 884213"_s << u"884213"_s;
        QTest::newRow("PIN label") << u"pin: 0912"_s << u"0912"_s;
        QTest::newRow("PIN is") << u"bank app PIN is 2580"_s << u"2580"_s;
        QTest::newRow("PIN code in Chinese") << u"Kindle 家长 PIN 码 4321"_s << u"4321"_s;
        QTest::newRow("pwd") << u"pwd=tulip-88"_s << u"tulip-88"_s;
        QTest::newRow("login pass") << u"login pass: river7"_s << u"river7"_s;
        QTest::newRow("bare pass value") << u"pass: letmein"_s << u"letmein"_s;
        QTest::newRow("API key variable") << u"export OPENAI_API_KEY=sk-proj-a1b2c3d4e5"_s << u"sk-proj-a1b2c3d4e5"_s;
        QTest::newRow("GitHub token") << u"ci uses ghp_1A2b3C4d5E6f7G8h9I0jKlMnOp"_s << u"ghp_1A2b3C4d5E6f7G8h9I0jKlMnOp"_s;
        QTest::newRow("identity number with its label") << u"身份证号 11010519491231002X"_s << u"11010519491231002X"_s;
        QTest::newRow("bare identity number") << u"11010519491231002X"_s << u"11010519491231002X"_s;
        QTest::newRow("bank card password") << u"银行卡密码 135790"_s << u"135790"_s;
        QTest::newRow("CVV") << u"信用卡 CVV 123"_s << u"CVV 123"_s;
        QTest::newRow("security code") << u"安全码 456"_s << u"安全码 456"_s;
        QTest::newRow("lock screen password") << u"锁屏密码 1357"_s << u"1357"_s;
        QTest::newRow("account and password") << u"iCloud 账号 wang@example.com 密码 Qq112233"_s << u"Qq112233"_s;
        QTest::newRow("passcode sentence") << u"The passcode for the safe is 2468"_s << u"2468"_s;
        QTest::newRow("session cookie") << u"session cookie: 9f8e7d6c5b4a"_s << u"9f8e7d6c5b4a"_s;
        QTest::newRow("recovery code") << u"恢复码：ABCD-EFGH-IJKL"_s << u"ABCD-EFGH"_s;
        QTest::newRow("authorisation code") << u"授权码 A1B2C3"_s << u"A1B2C3"_s;
        QTest::newRow("generated value without a word") << u"wifi at mum's: Xq7pL2vR9sKd4TzW"_s << u"Xq7pL2vR9sKd4TzW"_s;
        QTest::newRow("keeps pass the salt") << u"pass the salt and pepper at the team dinner"_s << QString();
        QTest::newRow("keeps bus pass") << u"renew the bus pass before January"_s << QString();
        QTest::newRow("keeps boarding pass") << u"Boarding pass: gate B12, seat 32A"_s << QString();
        QTest::newRow("keeps pin a document") << u"pin the roadmap doc in the channel"_s << QString();
        QTest::newRow("keeps pwd command") << u"run pwd to check the working folder"_s << QString();
        QTest::newRow("keeps MFA rollout") << u"MFA rollout meeting on Thursday"_s << QString();
        QTest::newRow("keeps 2FA plan in Chinese") << u"2FA 上线计划评审"_s << QString();
        QTest::newRow("keeps login page") << u"the login page needs a dark mode"_s << QString();
        QTest::newRow("keeps user research") << u"user research interviews next week"_s << QString();
        QTest::newRow("keeps account review") << u"account review with finance at 15:00"_s << QString();
        QTest::newRow("keeps mnemonic aid") << u"a mnemonic for the planets: my very educated mother"_s << QString();
        QTest::newRow("keeps deep work") << u"prefers mornings for deep work"_s << QString();
        QTest::newRow("keeps phone number") << u"call the plumber at 13800138000"_s << QString();
        QTest::newRow("keeps order number") << u"order 7391028475610293 ships Monday"_s << QString();
        QTest::newRow("keeps order number failing Luhn") << u"Taobao order 4620981735520041 arrives Friday"_s << QString();
        QTest::newRow("keeps product name") << u"Sony WH-1000XM5 headphones for the flight"_s << QString();
        QTest::newRow("keeps glued product name") << u"iPhone15ProMax256GB trade-in quote"_s << QString();
        QTest::newRow("keeps laptop model") << u"ThinkPad X1 Carbon Gen11 battery swap"_s << QString();
        QTest::newRow("keeps quarters around a slash") << u"Q3 / Q4 roadmap review"_s << QString();
        QTest::newRow("keeps words around a slash") << u"design / review sync every Tuesday"_s << QString();
        QTest::newRow("keeps flights around a slash") << u"flights CA1234 / MU5678 on Friday"_s << QString();
        QTest::newRow("keeps compiler option") << u"gcc -pthread -O2 main.c builds the tool"_s << QString();
        QTest::newRow("keeps password prompt without a value") << u"mysql -u root -p asks for it interactively"_s << QString();
        QTest::newRow("keeps port option") << u"docker run -p 8080:80 nginx"_s << QString();
        QTest::newRow("keeps ssh host") << u"ssh deploy@10.0.0.5 for the staging box"_s << QString();
        QTest::newRow("keeps paths") << u"see docs/release/notes.md and src/app/main.cpp"_s << QString();
        QTest::newRow("keeps dated name") << u"release-2026-12-13-final build notes"_s << QString();
        QTest::newRow("keeps ISBN") << u"ISBN 978-7-111-54742-6 for the reading group"_s << QString();
        QTest::newRow("keeps quantities") << u"buy 3 bags of rice, 5 kg each"_s << QString();
        QTest::newRow("keeps weekly report") << u"周报每周五交"_s << QString();
        QTest::newRow("keeps dentist") << u"下周三上午约牙医"_s << QString();
        QTest::newRow("keeps poem with the passphrase word") << u"夜半传口令，边关月正明"_s << QString();
        QTest::newRow("keeps card word inside another word") << u"大家响应打卡号召，每天 8 点前到"_s << QString();
        QTest::newRow("keeps secrecy then a pier") << u"项目保密，码头集合"_s << QString();
        QTest::newRow("keeps door card") << u"门禁卡在前台领取"_s << QString();
        QTest::newRow("keeps payment amount") << u"微信支付 200 元给房东"_s << QString();
        QTest::newRow("keeps annual statement") << u"支付宝年度账单看一下"_s << QString();
        QTest::newRow("keeps Chinese phone number") << u"手机号 13800138000 换成新号"_s << QString();
        QTest::newRow("keeps Chinese order number") << u"订单号 2024121309451234567 明天到"_s << QString();
        QTest::newRow("keeps tracking number") << u"快递单号 SF1234567890123 已签收"_s << QString();
        QTest::newRow("keeps graphics card model") << u"型号 RTX4090 的显卡到货"_s << QString();
        QTest::newRow("keeps flight time") << u"航班 CA1234 10:30 起飞"_s << QString();
        QTest::newRow("keeps room number") << u"会议室 3 楼 301"_s << QString();
        QTest::newRow("keeps meeting time") << u"部门会议 1400 开始"_s << QString();
        QTest::newRow("keeps bank hours") << u"银行 9:00 开门，带上户口本"_s << QString();
        QTest::newRow("keeps login page in Chinese") << u"登录页改版方案评审"_s << QString();
        QTest::newRow("keeps account system") << u"账号体系梳理，下周出方案"_s << QString();
        QTest::newRow("keeps earphones") << u"无线耳机充电"_s << QString();
        QTest::newRow("keeps identity card expiry") << u"身份证快到期了，记得去换"_s << QString();
        QTest::newRow("keeps codes not arriving") << u"验证码收不到就换个手机号"_s << QString();
        QTest::newRow("keeps wifi signal") << u"Wi-Fi 信号在卧室很弱"_s << QString();
        QTest::newRow("keeps interviews") << u"安排 3 次用户访谈，每次 45 分钟"_s << QString();
        QTest::newRow("keeps agreement") << u"保密协议下周签"_s << QString();
        QTest::newRow("keeps close watch") << u"密切关注发布，口头同步给团队"_s << QString();
        // A name and a second part are a login only when the second looks like a password.
        QTest::newRow("keeps image tag") << u"image: ubuntu:22.04"_s << QString();
        QTest::newRow("keeps image tag with a suffix") << u"image: postgres:16-alpine"_s << QString();
        QTest::newRow("keeps URL without a password") << u"postgres://db.internal:5432/prod"_s << QString();
        QTest::newRow("keeps user and group ids") << u"user: \"1000:1000\""_s << QString();
        QTest::newRow("keeps test path") << u"cd test/unit2"_s << QString();
        QTest::newRow("keeps admin page path") << u"admin/settings2 页面改版"_s << QString();
        QTest::newRow("keeps root cause path") << u"root/cause2 analysis doc"_s << QString();
    }
    void memoryNotesAsPeopleWriteThem() {
        QFETCH(QString, lines);
        QFETCH(QString, secret);
        writeMemory("# Task Group: household notes\nhousehold notes for the week\n" + lines.toUtf8() + "\n");
        const QList<CodexMemoryExcerpt> found = excerpts(u"household notes"_s);
        QCOMPARE(found.size(), 1);
        if (secret.isEmpty()) {
            QCOMPARE(found[0].text, u"household notes for the week\n"_s + lines);
            return;
        }
        for (const QString& value : secret.split(u'|'))
            QVERIFY2(!found[0].text.contains(value) && !found[0].title.contains(value), qPrintable(found[0].text));
    }

    // The tables of notes beside this test, one per family of forms: every
    // credential kept out and every ordinary line sent whole. Ordinary lines
    // that hold one of the filter's own words or a key's shape ("the login
    // form", a commit id) may be dropped, the documented price of keeping
    // keys home, and are counted apart.
    void credentialTablesThroughTheProvider_data() {
        QTest::addColumn<QString>("table");
        const QStringList paths = tableFiles();
        QVERIFY(paths.size() >= 11);
        for (const QString& path : paths)
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    void credentialTablesThroughTheProvider() {
        QFETCH(QString, table);
        const TableOutcome out = runTable(table);
        qInfo("%d credential cases, %d kept out; %d ordinary lines, %d dropped; %d ordinary lines with a "
              "credential word, %d dropped",
              out.credentials, out.credentials - int(out.leaked.size()), out.ordinary, out.dropped, out.withWord,
              out.droppedWithWord);
        for (const QString& text : out.lost)
            qInfo("dropped: %s", qPrintable(text));
        QVERIFY(out.credentials + out.ordinary >= 20);
        QVERIFY2(out.leaked.isEmpty(), qPrintable(u"sent: "_s + out.leaked.join(u" ¦ "_s)));
        QVERIFY2(out.dropped == 0, qPrintable(u"dropped: "_s + out.lost.join(u" ¦ "_s)));
    }

    // Over all the tables, ordinary lines that look like credentials (a
    // credential word, a key's shape) are dropped at most one in twenty.
    void ordinaryLookAlikesMostlyArrive() {
        int withWord = 0, dropped = 0;
        QStringList lost;
        for (const QString& path : tableFiles()) {
            const TableOutcome out = runTable(path);
            withWord += out.withWord;
            dropped += out.droppedWithWord;
            lost += out.lost;
        }
        qInfo("%d ordinary look-alikes, %d dropped", withWord, dropped);
        QVERIFY(withWord >= 100);
        QVERIFY2(dropped * 20 <= withWord, qPrintable(u"dropped: "_s + lost.join(u" ¦ "_s)));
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
        QTest::newRow("OTP without a value") << u"bank OTP goes to the old phone"_s << false;
        QTest::newRow("OTP with a value") << u"bank OTP 553201"_s << true;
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
        QTest::newRow("French password") << u"mdp : Soleil!42"_s << true;
        QTest::newRow("Korean password") << u"회사 메일 비밀번호 Seoul2024!"_s << true;
        QTest::newRow("commit named as one") << u"commit 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b"_s << false;
        QTest::newRow("a policy, no value") << u"Password policy: at least 12 characters"_s << false;
        QTest::newRow("a policy with a value") << u"Password policy: like Spring2025!"_s << true;
    }
    // What docs/memory-filter.md promises stays: placeholders and variable
    // references in any assignment form, a CI secret after any key, and a
    // sentence that names a credential with no value; beside each, the same
    // form with a value, which goes.
    void promisedLinesStay_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sensitive");
        QTest::newRow("quoted placeholder") << u"password = \"<password>\""_s << false;
        QTest::newRow("quoted placeholder of several words") << u"password = \"<your-password>\""_s << false;
        QTest::newRow("quoted value") << u"password = \"Tulip!2024\""_s << true;
        QTest::newRow("placeholder after a longer key") << u"SECRET_KEY=your_token_here"_s << false;
        QTest::newRow("value after a longer key") << u"SECRET_KEY=Xq7!mountain"_s << true;
        QTest::newRow("quoted variable, exported") << u"export API_KEY=\"$API_KEY\""_s << false;
        QTest::newRow("quoted variable") << u"API_KEY=\"$API_KEY\""_s << false;
        QTest::newRow("single-quoted variable") << u"API_KEY='${API_KEY}'"_s << false;
        QTest::newRow("variable with text after it") << u"export API_KEY=\"$API_KEY-Prod!77\""_s << true;
        QTest::newRow("CI secret after its own name") << u"NPM_TOKEN: ${{ secrets.NPM_TOKEN }}"_s << false;
        QTest::newRow("CI secret after token") << u"token: ${{ secrets.NPM_TOKEN }}"_s << false;
        QTest::newRow("CI secret after another key") << u"NODE_AUTH_TOKEN: ${{ secrets.NPM_TOKEN }}"_s << false;
        QTest::newRow("token after a key") << u"NODE_AUTH_TOKEN: npm_abcdefghijklmnop1234567890abcdefghij"_s << true;
        // A stand-in in other assignment forms: PowerShell, an XML element,
        // a hash arrow, what a program reads from its environment, and a
        // variable's name given as a key's value.
        QTest::newRow("PowerShell variable") << u"$env:API_KEY = \"$API_KEY\""_s << false;
        QTest::newRow("PowerShell value") << u"$env:API_KEY = \"Tulip!2024\""_s << true;
        QTest::newRow("XML element variable") << u"<password>${DB_PASSWORD}</password>"_s << false;
        QTest::newRow("XML element value") << u"<password>Tulip!2024</password>"_s << true;
        QTest::newRow("hash arrow placeholder") << u"api_key => \"<api-key>\""_s << false;
        QTest::newRow("hash arrow value") << u"api_key => \"Tulip!2024\""_s << true;
        QTest::newRow("process.env") << u"const apiKey = process.env.OPENAI_API_KEY;"_s << false;
        QTest::newRow("os.environ") << u"password = os.environ[\"DB_PASSWORD\"]"_s << false;
        QTest::newRow("environment with a default")
            << u"const apiKey = process.env.OPENAI_API_KEY || \"Tulip!2024\";"_s << true;
        QTest::newRow("variable's name as a value") << u"  - name: NPM_TOKEN"_s << false;
        QTest::newRow("CI secret after api_key") << u"api_key: ${{ secrets.OPENAI_API_KEY }}"_s << false;
        QTest::newRow("Filipino question") << u"Nakalimutan ang password? I-click ang link sa email"_s << false;
        QTest::newRow("Korean question") << u"비밀번호를 잊으셨나요? 메일의 링크를 누르세요"_s << false;
        QTest::newRow("Korean question, decomposed")
            << u"비밀번호를 잊으셨나요? 메일의 링크를 누르세요"_s.normalized(QString::NormalizationForm_D) << false;
        QTest::newRow("English question") << u"Forgot password? tap the link in the mail"_s << false;
        QTest::newRow("question, then a value") << u"what's the wifi password? hunter2!"_s << true;
        QTest::newRow("Korean label with a value") << u"비밀번호: Seoul!2024"_s << true;
        // A connection string's placeholders, in any scheme.
        QTest::newRow("postgres placeholders") << u"postgres://<user>:<password>@db.example.com:5432/app"_s << false;
        QTest::newRow("mongodb+srv placeholders")
            << u"mongodb+srv://<username>:<password>@cluster0.abcd.mongodb.net/?retryWrites=true"_s << false;
        QTest::newRow("mongodb placeholders") << u"mongodb://<username>:<password>@localhost:27017"_s << false;
        QTest::newRow("redis placeholder") << u"redis://:<password>@cache.example.com:6379"_s << false;
        QTest::newRow("mongodb+srv with a password")
            << u"mongodb+srv://kai:Cl0udDb!@cluster0.abcd.mongodb.net"_s << true;
        QTest::newRow("placeholder user, real password")
            << u"mongodb+srv://<username>:Cl0udDb!@cluster0.abcd.mongodb.net"_s << true;
    }
    void promisedLinesStay() {
        QFETCH(QString, line);
        QFETCH(bool, sensitive);
        QCOMPARE(CodexMemoryContextProvider::isSensitive(line), sensitive);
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
