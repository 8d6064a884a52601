// Values that look like keys but say what they are: a commit id named as a
// commit, a checksum named as one, a UUID reference, a public key line, a
// documentation test card, a masked value and a variable reference. They are
// read as a stand-in ("⋯") before the shape rules look at a line, so a hash beside
// "commit" no longer reads as a generated run. Public key and certificate
// blocks are told from private ones here too.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

namespace {

// A mark compatibility folding keeps as it is ("…" would fold to "...").
const QString stand = u"\u22EF"_s;

QString replaced(const QString& text, const IcuRegex& pattern) {
    QString out = text;
    const QList<IcuMatch> found = pattern.allMatches(text);
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        out.replace(it->whole().start, it->whole().length, stand);
    return out;
}

// The numbers card networks publish for testing, which no card carries.
bool isTestCard(const QString& digits) {
    static const QStringList numbers{
        u"4242424242424242"_s, u"4000056655665556"_s, u"5555555555554444"_s, u"2223003122003222"_s,
        u"5200828282828210"_s, u"5105105105105100"_s, u"378282246310005"_s,  u"371449635398431"_s,
        u"6011111111111117"_s, u"6011000990139424"_s, u"3056930009020004"_s, u"36227206271667"_s,
        u"3566002020360505"_s, u"6200000000000005"_s, u"4111111111111111"_s, u"4012888888881881"_s,
        u"4000000000000002"_s, u"4000000000009995"_s, u"4000002500003155"_s, u"4000000000003220"_s};
    return numbers.contains(digits);
}

} // namespace

// The fields of a format named in its header or its documentation:
// "name,url,username,password,note", "hostname:port:database:username:password".
// Its values are not there.
bool isFormatHeader(const QString& line) {
    static const IcuRegex header(u"^\\s*\"?[a-z_ ]+\"?(?:\\s*([,:;\\t])\\s*\"?[a-z_ ]+\"?){2,}\\s*$"_s,
                                 IcuRegex::CaseInsensitive);
    if (!header.test(line))
        return false;
    static const IcuRegex field(
        u"^(?:name|title|url|uri|urls|username|user|user_?name|login|login_uri|login_username|login_password|"
        u"login_totp|password|pass|passwd|note|notes|extra|grouping|group|fav|favorite|totp|otpauth|hostname|"
        u"host|port|database|db|dbname|email|e_mail|type|folder|website|account|path|id|origin|realm|comment|"
        u"comments|tags|category|created|modified|last_used|otp)$"_s,
        IcuRegex::CaseInsensitive);
    static const IcuRegex separators(u"\\s*[,:;\\t]\\s*"_s);
    const QString trimmed = line.trimmed();
    qsizetype from = 0;
    QStringList fields;
    for (const IcuMatch& m : separators.allMatches(trimmed)) {
        fields.append(trimmed.mid(from, m.whole().start - from));
        from = m.whole().start + m.whole().length;
    }
    fields.append(trimmed.mid(from));
    for (QString f : std::as_const(fields)) {
        f.remove(u'"');
        if (!field.test(f.trimmed()))
            return false;
    }
    return true;
}

namespace {

// Whether a line names a credential or a key, so a value in it may be one.
bool labelsACredential(const QString& f) {
    static const IcuRegex keys(u"(?<![a-z])(?:keys?|api|secrets?|tokens?|auth\\w*)(?![a-z])"_s);
    return namesCredential(f) || weakPattern().test(f) || keys.test(f) ||
           !tableWords(f, WordKind::password).isEmpty() || !tableWords(f, WordKind::key).isEmpty();
}

} // namespace

QString withoutNamedLookAlikes(const QString& line) {
    QString text = line;
    if (isFormatHeader(line))
        return stand;
    // Variables and masks stand for a value that is not there; a variable
    // being given one (`$env:PGPASSWORD="…"`) is no reference.
    static const IcuRegex variable(
        u"(?:\\$\\{[A-Za-z_][A-Za-z0-9_]*\\}|(?<![A-Za-z0-9$])\\$[A-Z_][A-Z0-9_]{2,}(?![A-Za-z0-9])|"
        u"\\$?\\{\\{\\s*[A-Za-z_][\\w.]*\\s*\\}\\}|(?<![\\w%])%[A-Z_][A-Z0-9_]*%(?!\\w)|\\$\\([A-Z_][A-Z0-9_]*\\)|"
        u"\\$env:[A-Za-z_]\\w*(?![\\w:])|"
        // What a program reads from its environment: `process.env.API_KEY`,
        // `os.environ["API_KEY"]`, `os.getenv("API_KEY")`, `ENV["API_KEY"]`.
        u"\\bprocess\\.env\\.[A-Za-z_]\\w*|\\bprocess\\.env\\[[\"'][A-Za-z_]\\w*[\"']\\]|"
        u"\\bos\\.environ(?:\\.get\\(|\\[)[\"'][A-Za-z_]\\w*[\"'][)\\]]|\\bos\\.getenv\\([\"'][A-Za-z_]\\w*[\"']\\)|"
        u"\\bENV\\[[\"'][A-Za-z_]\\w*[\"']\\]|\\bSystem\\.getenv\\(\"[A-Za-z_]\\w*\"\\))(?!\\s*[:+]?=(?!=))"_s);
    // Placeholders in documentation of a format: "<password>", "<your
    // token>", "...", "changeme".
    static const IcuRegex placeholder(
        u"<[a-z][a-z0-9_ .-]{0,30}>(?=$|[\\s;:,@/'\"\\])}.])|(?<![\\w.])(?:\\.{3}|…)(?![\\w.])|"
        u"(?<![\\w])(?:changeme|change_me|changeit|replace_?me|your[_-]?(?:password|passwd|token|key|secret|pass|"
        u"api[_-]?key)(?:[_-]?here)?)(?!\\w)"_s,
        IcuRegex::CaseInsensitive);
    text = replaced(text, placeholder);
    static const IcuRegex mask(u"(?<![\\w*])\\*{3,}(?![\\w*])|[•●·]{3,}|(?<![A-Za-z])(?:x{6,}|X{6,})(?![A-Za-z])|"
                               u"[\\[<(](?:redacted|masked|hidden|removed|secret)[\\]>)]"_s,
                               IcuRegex::CaseInsensitive);
    text = replaced(replaced(text, variable), mask);
    // The name of an environment variable given as a key's value, as
    // Kubernetes and CI files list them (`- name: NPM_TOKEN`, then its value
    // on the next line): the name is no value.
    static const IcuRegex variableName(
        u"^\\s*(?:-\\s+)?(?:name|env|var|variable|secretName|secret_name)\\s*:\\s*[\"']?"
        u"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*)[\"']?\\s*$"_s);
    if (const auto m = variableName.firstMatch(text))
        text.replace(m->groups[1].start, m->groups[1].length, stand);

    // A public key line: its key type before the base64 part.
    static const IcuRegex publicKey(
        u"(?:sk-)?(?:ssh-(?:rsa|ed25519|dss)|ecdsa-sha2-nistp(?:256|384|521))(?:@openssh\\.com)?\\s+"
        u"AAAA[A-Za-z0-9+/]*={0,2}…?(?:\\s+[\\w.-]+@[\\w.-]+)?|(?<![a-z0-9])age1[a-z0-9]{58}(?![a-z0-9])"_s);
    text = replaced(text, publicKey);

    static const IcuRegex commitWords(
        u"(?<![a-z])(?:commits?|rev|revision|git|cherry-pick|checkout|revert|reverted|merged?|rebase|"
        u"bisect|blame|fixed in|introduced in|提交)(?![a-z])"_s,
        IcuRegex::CaseInsensitive);
    static const IcuRegex checksumWords(
        u"(?<![a-z])(?:checksums?|sha-?(?:1|224|256|384|512)(?:sum)?s?|md5(?:sum)?|digests?|fingerprints?|"
        u"thumbprints?|hash(?:es)?)(?![a-z])|"
        u"校验和|校验值|校验|摘要|指纹|指紋"_s,
        IcuRegex::CaseInsensitive);
    static const IcuRegex referenceWords(
        u"(?<![a-z])(?:ticket|ref|reference|ids?|uuids?|guids?|request|trace|issue|incident|case|order|record|"
        u"row|object|job|run|build|event|correlation|device|tenant|subscription)(?![a-z])|"
        u"工单|编号|单号|请求|记录"_s,
        IcuRegex::CaseInsensitive);
    static const IcuRegex testWords(
        u"(?<![a-z])(?:test|testing|stripe|sandbox|docs?|documentation|example|dummy|fake|sample)(?![a-z])|"
        u"测试|示例|沙箱|文档"_s,
        IcuRegex::CaseInsensitive);
    if (commitWords.test(text)) {
        static const IcuRegex commit(u"(?<![0-9A-Za-z])(?:[0-9a-f]{40}|[0-9a-f]{7,12})(?![0-9A-Za-z])"_s);
        text = replaced(text, commit);
    }
    if (checksumWords.test(text)) {
        // Thirty-two hex digits are a common key's shape too: a checksum
        // only when MD5 is named.
        static const IcuRegex checksum(u"(?<![0-9A-Za-z])(?:[0-9a-f]{40}|[0-9a-f]{56}|[0-9a-f]{64}|[0-9a-f]{96}|"
                                       u"[0-9a-f]{128})(?![0-9A-Za-z])"_s,
                                       IcuRegex::CaseInsensitive);
        static const IcuRegex md5(u"(?<![a-z])md5(?:sum)?(?![a-z])"_s, IcuRegex::CaseInsensitive);
        static const IcuRegex md5Sum(u"(?<![0-9A-Za-z])[0-9a-f]{32}(?![0-9A-Za-z])"_s, IcuRegex::CaseInsensitive);
        text = replaced(text, checksum);
        if (md5.test(text))
            text = replaced(text, md5Sum);
        // A key's fingerprint as ssh prints it: "SHA256:" and base64, or hex
        // pairs with colons.
        static const IcuRegex fingerprint(u"(?<![\\w])(?:sha256|sha1|md5):[A-Za-z0-9+/=:]{16,}|"
                                          u"(?<![0-9a-f:])(?:[0-9a-f]{2}:){15,}[0-9a-f]{2}(?![0-9a-f:])"_s,
                                          IcuRegex::CaseInsensitive);
        text = replaced(text, fingerprint);
    }
    // A UUID is an id wherever no credential word stands beside it, in
    // whatever language the line is ("sipariş 550e8400-…").
    if (referenceWords.test(text) || !labelsACredential(MemoryCredentialFilter::folded(text))) {
        static const IcuRegex uuid(u"(?<![0-9A-Za-z-])[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                   u"[0-9a-f]{12}(?![0-9A-Za-z-])"_s,
                                   IcuRegex::CaseInsensitive);
        text = replaced(text, uuid);
    }
    // A postal code, also an Indian PIN code, named as one; beside an
    // address only where no credential word stands ("door code at the new
    // address 48213" keeps its code out).
    static const IcuRegex postal(
        u"(?<![a-z])(?:postal|postcode|post code|zip|zipcode|zip code|india post)(?![a-z])|डाक"_s,
        IcuRegex::CaseInsensitive);
    static const IcuRegex address(u"(?<![a-z])(?:address|delivery|shipping|courier)(?![a-z])|पता"_s,
                                  IcuRegex::CaseInsensitive);
    if (postal.test(text) || (address.test(text) && !labelsACredential(MemoryCredentialFilter::folded(text)))) {
        static const IcuRegex code(u"(?<![0-9A-Za-z-])[1-9][0-9]{2}\\s?[0-9]{3}(?![0-9A-Za-z-])|"
                                   u"(?<![0-9A-Za-z-])[0-9]{5}(?:-[0-9]{4})?(?![0-9A-Za-z-])"_s);
        text = replaced(text, code);
    }
    // An Indian PIN code of a place in Hindi: an office's, a city's or a
    // district's «पिन कोड» and six digits is postal, not a door's PIN.
    static const IcuRegex placePin(u"(?:कार्यालय|दफ्तर|दफ़्तर|ऑफिस|शहर|जिला|ज़िला|जिले|ज़िले|क्षेत्र|इलाक|गांव|गाँव|मोहल्ल)"
                                   u"[^0-9]{0,20}पिन\\s?कोड\\s*(?:[:：]\\s*)?[1-8][0-9]{5}(?![0-9])"_s);
    if (const auto m = placePin.firstMatch(text)) {
        const qsizetype end = m->whole().start + m->whole().length;
        text.replace(end - 6, 6, stand);
    }
    if (testWords.test(text)) {
        static const IcuRegex card(u"(?<![0-9])[2-6](?:[ .-]?[0-9]){13,18}(?![0-9])"_s);
        QString out = text;
        const QList<IcuMatch> found = card.allMatches(text);
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            QString digits;
            for (QChar c : it->whole().text)
                if (c.isDigit())
                    digits += c;
            if (isTestCard(digits))
                out.replace(it->whole().start, it->whole().length, stand);
        }
        text = out;
    }
    return text;
}

bool isStandIn(QStringView token) {
    return token == stand;
}

// Certificates, public keys and signatures are meant to be shared.
bool isPublicBlockMarker(const QString& f) {
    static const IcuRegex marker(u"-----(?:begin|end) (?:[a-z0-9 ]+ )?(?:certificate|public key|public key block|"
                                 u"certificate request|x509 crl|signature|signed message|dh parameters|"
                                 u"ec parameters)-----"_s);
    return marker.test(f);
}

} // namespace MemoryCredentialFilter::Rules
