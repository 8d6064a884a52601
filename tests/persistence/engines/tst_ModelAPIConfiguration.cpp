/*
 * Checks ModelAPIConfiguration through its public calls: which base URL, model and key make a
 * valid configuration, which endpoint each provider kind requests, how the label reads in two
 * languages, and how the value travels to JSON and back. Most tests are table driven: Qt Test runs
 * the function ending in _data first, then the test once per row, so QFETCH must use the names and
 * types of the columns. A small helper builds the values from text. The interface language is the
 * one state shared between tests, and it is reset after each of them.
 */
#include "engines/ModelAPIConfiguration.h"
#include "language/Localization.h"
#include "support/Json.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The default model and key satisfy the validity rules, so a test that passes only a kind and a
// base depends on the URL alone. QUrl(base) parses in tolerant mode, which may mend malformed
// text.
ModelAPIConfiguration configuration(ModelAPIProviderKind kind, const QString& base,
                                    const QString& model = u"m"_s, const QString& key = u"k"_s) {
    return ModelAPIConfiguration{kind, QUrl(base), model, key};
}

} // namespace

class TestModelAPIConfiguration : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failure.
    // Without it, the label test would leave English set for whatever runs next.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // Every row changes just one of the three inputs of the first row, so a wrong result points at
    // the rule for that input.
    void validity_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("https") << u"https://api.example.com"_s << u"gpt"_s << u"sk"_s << true;
        QTest::newRow("model with blanks around")
            << u"https://api.example.com"_s << u" gpt "_s << u"sk"_s << true;
        // U+3000 is the ideographic space. A check that trimmed only ASCII blanks would take this
        // model for a real name.
        QTest::newRow("blank model") << u"https://api.example.com"_s << u" \n\u3000"_s << u"sk"_s << false;
        // The key is not trimmed before it is tested for emptiness: a single blank counts as a
        // key, although a blank model does not count as a model.
        QTest::newRow("key of one blank") << u"https://api.example.com"_s << u"gpt"_s << u" "_s << true;
        QTest::newRow("empty key") << u"https://api.example.com"_s << u"gpt"_s << QString() << false;
        QTest::newRow("key with LF") << u"https://api.example.com"_s << u"gpt"_s << u"sk\nX-Evil: 1"_s
                                     << false;
        QTest::newRow("key with CR") << u"https://api.example.com"_s << u"gpt"_s << u"sk\r"_s << false;
        // The _s literal takes its length from the array, so the NUL stays inside and the string
        // has three characters instead of ending after the s.
        QTest::newRow("key with NUL") << u"https://api.example.com"_s << u"gpt"_s << u"s\u0000k"_s << false;
        QTest::newRow("key with tab") << u"https://api.example.com"_s << u"gpt"_s << u"s\tk"_s << false;
        QTest::newRow("capital scheme") << u"HTTPS://api.example.com"_s << u"gpt"_s << u"sk"_s << true;
        QTest::newRow("ftp") << u"ftp://api.example.com"_s << u"gpt"_s << u"sk"_s << false;
        // Without a scheme QUrl reads the whole text as a relative path, so there is neither a
        // scheme nor a host to accept.
        QTest::newRow("no scheme") << u"api.example.com"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("no host") << u"https:///v1"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("query") << u"https://api.example.com/v1?x=1"_s << u"gpt"_s << u"sk"_s << false;
        // QUrl tells an empty query from an absent one. The bare question mark must be refused
        // too, so testing the query text for emptiness would not be enough.
        QTest::newRow("empty query") << u"https://api.example.com/v1?"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("fragment") << u"https://api.example.com/v1#a"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("http to a remote host") << u"http://api.example.com"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("Http localhost") << u"Http://localhost:11434"_s << u"gpt"_s << u"sk"_s << true;
        QTest::newRow("http localhost.") << u"http://LocalHost.:1234/v1"_s << u"gpt"_s << u"sk"_s << true;
        QTest::newRow("http 127.8.9.10") << u"http://127.8.9.10:8080"_s << u"gpt"_s << u"sk"_s << true;
        QTest::newRow("http ::1") << u"http://[::1]:8080"_s << u"gpt"_s << u"sk"_s << true;
        // The host must match as a whole: a comparison by prefix would take this remote name for
        // localhost.
        QTest::newRow("http look-alike host")
            << u"http://localhost.example.com"_s << u"gpt"_s << u"sk"_s << false;
        // One step above the loopback range, which ends at 127.255.255.255.
        QTest::newRow("http 128.0.0.1") << u"http://128.0.0.1"_s << u"gpt"_s << u"sk"_s << false;
        QTest::newRow("http private LAN") << u"http://192.168.1.2:8080"_s << u"gpt"_s << u"sk"_s << false;
    }
    // Whether a URL comes back from the keychain and from the settings'
    // text for it as the one that was entered.
    void baseURLLoadsBack_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("loadsBack");
        QTest::newRow("ordinary") << u"https://api.example.com/v1"_s << true;
        QTest::newRow("encoded blank and slash") << u"http://127.0.0.1:8080/a%20b/c%2Fd"_s << true;
        QTest::newRow("encoded @ in the password") << u"https://u:p%40ss@h/v1"_s << true;
        QTest::newRow("non-ASCII host and path") << u"https://例子.测试/路径"_s << true;
        // This character takes two UTF-16 units, a proper surrogate pair, and must survive where
        // the single halves below do not.
        QTest::newRow("a character beyond U+FFFF") << u"https://h/v😀"_s << true;
        // Guards against decoding once too often: a%2525b stands for a%25b, and a second decoding
        // would make it a%b.
        QTest::newRow("encoded percent sign") << u"https://h/a%2525b"_s << true;
        // Shown again as %ED%A0%81, which names another password.
        QTest::newRow("lone surrogate in the password") << u"https://u:p"_s + QChar(0xD801) + u"@h/v1"_s << false;
        // 0xDC00 is a low surrogate and the 0xD801 of the other rows a high one, so both halves
        // are tried alone.
        QTest::newRow("lone surrogate in the user name") << u"https://u"_s + QChar(0xDC00) + u"@h/v1"_s << false;
        QTest::newRow("lone surrogate in the path") << u"https://h/v"_s + QChar(0xD801) + u"1"_s << false;
    }
    void baseURLLoadsBack() {
        QFETCH(QString, base);
        QFETCH(bool, loadsBack);
        ModelAPIConfiguration entered = configuration(ModelAPIProviderKind::openAICompatible, base);
        // Strict parsing replaces the helper's tolerant result, so the text is not mended on the
        // way in. The validity check after it makes sure that a false in the table comes from
        // loading back, not from a URL that never parsed.
        entered.baseURL = QUrl(base, QUrl::StrictMode);
        QVERIFY(entered.baseURL.isValid());
        QCOMPARE(entered.baseURLLoadsBack(), loadsBack);
    }

    void validity() {
        QFETCH(QString, base);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(configuration(ModelAPIProviderKind::openAICompatible, base, model, key).isValid(), valid);
    }

    // An empty path or a lone slash gets /v1 and the provider's own ending; a path of /v1 gets
    // only the ending, with or without a trailing slash.
    void endpointURL_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("openAI");
        QTest::addColumn<QString>("anthropic");
        QTest::newRow("host only") << u"https://h.example"_s << u"https://h.example/v1/chat/completions"_s
                                   << u"https://h.example/v1/messages"_s;
        QTest::newRow("host, slash") << u"https://h.example/"_s << u"https://h.example/v1/chat/completions"_s
                                     << u"https://h.example/v1/messages"_s;
        QTest::newRow("v1") << u"https://h.example/v1"_s << u"https://h.example/v1/chat/completions"_s
                            << u"https://h.example/v1/messages"_s;
        QTest::newRow("v1/") << u"https://h.example/v1/"_s << u"https://h.example/v1/chat/completions"_s
                             << u"https://h.example/v1/messages"_s;
        // For other paths the kinds differ: OpenAI appends chat/completions directly, as /api/v3
        // already names a version, while Anthropic appends v1/messages in full.
        QTest::newRow("other path") << u"http://localhost:8080/api/v3"_s
                                    << u"http://localhost:8080/api/v3/chat/completions"_s
                                    << u"http://localhost:8080/api/v3/v1/messages"_s;
        // A base that already ends in the provider's own ending is kept, less its trailing slash.
        // To the other provider the same ending is an ordinary path and gets extended.
        QTest::newRow("chat/completions/")
            << u"https://h.example/x/chat/completions/"_s << u"https://h.example/x/chat/completions"_s
            << u"https://h.example/x/chat/completions/v1/messages"_s;
        QTest::newRow("messages") << u"https://h.example/x/messages"_s
                                  << u"https://h.example/x/messages/chat/completions"_s
                                  << u"https://h.example/x/messages"_s;
        // The path already ends in messages, so nothing is added for Anthropic;
        // /v1/messages/v1/messages would be wrong.
        QTest::newRow("v1/messages") << u"https://h.example/v1/messages"_s
                                     << u"https://h.example/v1/messages/chat/completions"_s
                                     << u"https://h.example/v1/messages"_s;
    }
    void endpointURL() {
        QFETCH(QString, base);
        QFETCH(QString, openAI);
        QFETCH(QString, anthropic);
        QCOMPARE(configuration(ModelAPIProviderKind::openAICompatible, base).endpointURL().toString(),
                 openAI);
        QCOMPARE(configuration(ModelAPIProviderKind::anthropic, base).endpointURL().toString(), anthropic);
    }

    void summaryLabelFollowsTheLanguage() {
        const auto openAI = configuration(ModelAPIProviderKind::openAICompatible,
                                          u"https://api.example.com/v1"_s, u" gpt-4o "_s);
        const auto anthropic = configuration(ModelAPIProviderKind::anthropic, u"https://a.example"_s, u"c"_s);
        // A file URL of this form has no host, and the label shows a dash (U+2014) in its place
        // instead of leaving a gap.
        const auto hostless = configuration(ModelAPIProviderKind::anthropic, u"file:///x"_s, u"c"_s);
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        // The model is shown as typed, blanks included, hence the two spaces before gpt-4o and the
        // one after it.
        QCOMPARE(openAI.summaryLabel(), u"兼容 OpenAI 的接口 \u00B7 api.example.com \u00B7  gpt-4o "_s);
        QCOMPARE(anthropic.summaryLabel(), u"Anthropic \u00B7 a.example \u00B7 c"_s);
        QCOMPARE(hostless.summaryLabel(), u"Anthropic \u00B7 \u2014 \u00B7 c"_s);
        // The same objects are asked again after the switch, so the label has to be made at the
        // time of the call and not kept from construction.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(openAI.summaryLabel(), u"OpenAI-compatible \u00B7 api.example.com \u00B7  gpt-4o "_s);
        QCOMPARE(anthropic.summaryLabel(), u"Anthropic \u00B7 a.example \u00B7 c"_s);
    }

    void jsonRoundTripKeepsEveryFieldAsTyped() {
        // Outer blanks, quotes, a slash and a non-ASCII letter would show any trimming or faulty
        // escaping.
        const auto original = configuration(ModelAPIProviderKind::anthropic, u"http://127.0.0.1:8080/v1"_s,
                                            u" claude "_s, u"  sk \"é\"/ "_s);
        const QJsonObject json = original.toJson();
        // The names and texts are checked on their own, because a round trip would still succeed
        // if writer and reader changed together, while entries saved earlier would no longer load.
        QCOMPARE(json.value(u"kind").toString(), u"anthropic"_s);
        QCOMPARE(json.value(u"baseURL").toString(), u"http://127.0.0.1:8080/v1"_s);
        QCOMPARE(ModelAPIConfiguration::fromJson(json), original);
    }

    void unreadableJson_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("no apiKey") << uR"({"kind":"anthropic","baseURL":"https://a","model":"m"})"_s;
        QTest::newRow("unknown kind")
            << uR"({"kind":"openai","baseURL":"https://a","model":"m","apiKey":"k"})"_s;
        // Kinds are matched exactly, case included.
        QTest::newRow("kind in capitals")
            << uR"({"kind":"ANTHROPIC","baseURL":"https://a","model":"m","apiKey":"k"})"_s;
        // QJsonValue::toString() gives an empty string for a number or null, so the reader has to
        // check the type instead of relying on the conversion.
        QTest::newRow("model not text")
            << uR"({"kind":"anthropic","baseURL":"https://a","model":1,"apiKey":"k"})"_s;
        QTest::newRow("empty baseURL") << uR"({"kind":"anthropic","baseURL":"","model":"m","apiKey":"k"})"_s;
        QTest::newRow("null key")
            << uR"({"kind":"anthropic","baseURL":"https://a","model":"m","apiKey":null})"_s;
    }
    void unreadableJson() {
        QFETCH(QString, json);
        // Rows must be well-formed JSON objects: for anything else object() returns an empty
        // object, which would throw for lack of fields and hide what the row is meant to test.
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, ModelAPIConfiguration::fromJson(object));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// slots to be found.
QTEST_GUILESS_MAIN(TestModelAPIConfiguration)
#include "tst_ModelAPIConfiguration.moc"
