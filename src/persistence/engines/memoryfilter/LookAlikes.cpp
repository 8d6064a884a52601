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

QString withoutNamedLookAlikes(const QString& line) {
    QString text = line;
    // Variables and masks stand for a value that is not there.
    static const IcuRegex variable(
        u"\\$\\{[A-Za-z_][A-Za-z0-9_]*\\}|(?<![A-Za-z0-9$])\\$[A-Z_][A-Z0-9_]{2,}(?![A-Za-z0-9])|"
        u"\\{\\{\\s*[A-Za-z_][\\w.]*\\s*\\}\\}|(?<![\\w%])%[A-Z_][A-Z0-9_]*%(?!\\w)|\\$\\([A-Z_][A-Z0-9_]*\\)|"
        u"\\$env:[A-Za-z_]\\w*"_s);
    static const IcuRegex mask(u"(?<![\\w*])\\*{3,}(?![\\w*])|[•●·]{3,}|(?<![A-Za-z])(?:x{6,}|X{6,})(?![A-Za-z])|"
                               u"[\\[<(](?:redacted|masked|hidden|removed|secret)[\\]>)]"_s,
                               IcuRegex::CaseInsensitive);
    text = replaced(replaced(text, variable), mask);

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
        u"(?<![a-z])(?:checksums?|sha-?(?:1|224|256|384|512)(?:sum)?s?|md5(?:sum)?|digests?)(?![a-z])|"
        u"校验和|校验值|校验|摘要"_s,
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
    }
    if (referenceWords.test(text)) {
        static const IcuRegex uuid(u"(?<![0-9A-Za-z-])[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                   u"[0-9a-f]{12}(?![0-9A-Za-z-])"_s,
                                   IcuRegex::CaseInsensitive);
        text = replaced(text, uuid);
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
