// Credentials said in a sentence rather than written under a label: an
// account's password given as what it "is", and the answers that recover an
// account.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

// "sudo on the build box is Tr1cky-Owl", «构建机的 sudo 是 Bj@2024ops»: an
// account that has no other name than its role, and what it is. The value
// must look like a password, so "sudo on the build box is broken" and "the
// admin for the router is Zhou Ming" stay.
bool holdsAccountSentence(const QString& line) {
    static const IcuRegex sentence(u"(?<![a-z])(?:sudo|su|root|admin|administrator|superuser)(?![a-z])"
                                   u"(?:\\s+(?:on|for|of|at|in)\\s+[^,;:，；。]{1,40}?)?"
                                   u"\\s*(?:(?<![a-z])(?:is|=)(?![a-z])|是|为|為)\\s*(\\S+)|"
                                   u"(?:管理员|管理員|超级用户|超級用戶)(?:的)?\\s*(?:是|为|為)\\s*(\\S+)"_s,
                                   IcuRegex::CaseInsensitive);
    const QString written = line.normalized(QString::NormalizationForm_KC);
    for (const IcuMatch& m : sentence.allMatches(written)) {
        const QString value = strippedToken(m.hasGroup(1) ? m.group(1) : m.group(2));
        if (value.size() < 5 || !isAsciiText(value) || isOrdinaryValue(value))
            continue;
        bool letter = false, marked = false;
        for (QChar c : value) {
            letter = letter || c.isLetter();
            marked = marked || c.isDigit() || isPasswordSymbol(c);
        }
        static const IcuRegex email(u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"_s, IcuRegex::CaseInsensitive);
        if (letter && marked && !email.test(value))
            return true;
    }
    return false;
}

// The answer that recovers an account, labelled as such without the word
// «答案»: «Apple ID 找回用：…», «账号找回的问题：…». ("security answer" and
// "recovery answer" are credential words of their own.)
bool holdsRecoveryAnswer(const QString& f) {
    static const IcuRegex label(u"找回(?:账号|帳號|账户|帳戶)?\\s*(?:的)?\\s*(?:用|问题|問題|回答|提示|答)"
                                u"\\s*[:：]\\s*\\S"_s);
    return label.test(f);
}

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter::Rules {

namespace {

// A word of the line that could be a value: password-like, letters mixed
// with digits or symbols ("hunter2"), but none of the words that name
// things ("2FA", "SHA256", "utf-8").
bool holdsValueLikeWord(const QString& line) {
    static const IcuRegex words(u"[^\\s\\p{Han}，。：；、（）:=|,;()\"'“”‘’«»]+"_s);
    static const IcuRegex names(u"^(?:2fa|mfa|\\d+(?:st|nd|rd|th|x|h|d|m|s|k|gb|mb)?|sha-?\\d+|md5|utf-?8|"
                                u"ipv[46]|e2e|b2b|p2p|s3|ec2)$"_s,
                                IcuRegex::CaseInsensitive);
    // An XML element's tags and PowerShell's `$env:` scope are syntax, not
    // part of a value: `<password>⋯</password>`, `$env:API_KEY = ⋯`.
    static const IcuRegex syntax(u"</?[A-Za-z][\\w.-]*>|\\$env:"_s, IcuRegex::CaseInsensitive);
    QString written = line.normalized(QString::NormalizationForm_KC);
    const QList<IcuMatch> tags = syntax.allMatches(written);
    for (auto it = tags.crbegin(); it != tags.crend(); ++it)
        written.replace(it->whole().start, it->whole().length, u" "_s);
    for (const IcuMatch& m : words.allMatches(written)) {
        QString token = strippedToken(m.whole().text);
        // A sentence's own marks are no symbols: "olvidada?".
        static const IcuRegex punctuated(u"^\\p{L}+[?!.…]+$"_s);
        if (punctuated.test(token))
            continue;
        if (token.isEmpty() || isStandIn(token) || !isAsciiText(token) || names.test(token) ||
            isOrdinaryValue(token, false))
            continue;
        if (isPasswordLike(token))
            return true;
        bool letter = false, other = false;
        for (QChar c : token) {
            letter = letter || c.isLetter();
            other = other || c.isDigit() || isPasswordSymbol(c);
        }
        if (letter && other)
            return true;
    }
    return false;
}

// A credential word inside a variable's name ("DISCORD_TOKEN"), not given
// a value there.
bool inVariableName(const QString& f, const IcuGroup& g) {
    static const IcuRegex assigned(u"^[\"']?\\s*[:=]"_s);
    qsizetype from = g.start, to = g.start + g.length;
    while (from > 0 && (f.at(from - 1).isLetterOrNumber() || f.at(from - 1) == u'_'))
        --from;
    while (to < f.size() && (f.at(to).isLetterOrNumber() || f.at(to) == u'_'))
        ++to;
    return QStringView(f).mid(from, to - from).contains(u'_') && !assigned.test(QStringView(f).mid(to));
}

} // namespace

// A sentence that names a credential and gives none: a policy or a rule
// ("credentials never go in chat", «密码策略：至少12位», "never share your
// password"), a lesson ("how do you say password in Japanese"), a value
// masked or left to a variable ("password: ****", "token: ${CI_TOKEN}").
// Where a credential is left to the next line, or something follows that
// could be a value, the line is no such sentence.
bool namesCredentialWithoutValue(const QString& line, const QString& f) {
    const QList<IcuMatch> words = credentialWords(f);
    if (words.isEmpty() || isLabelLine(f) || holdsValueLikeWord(line))
        return false;
    static const IcuRegex lesson(
        u"(?<![a-z])(?:means|meaning|translat\\w*|vocabulary|word for|how (?:do you|to) say|in (?:french|german|"
        u"spanish|italian|portuguese|russian|japanese|korean|chinese|english))(?![a-z])|怎么说|的意思|翻译|单词|生词"_s);
    if (lesson.test(f)) {
        // A lesson names the word, never what a password is: "my password
        // in English is sunflower" gives one.
        static const IcuRegex given(
            u"^[\"'”’»]?\\s*(?:in\\s+[a-z]+\\s+)?(?:is|est|ist|lautet|es|是|为|為|は|[:=：])\\s*"
            u"(?!(?:the|a|an|french|german|spanish|italian|portuguese|russian|japanese|korean|chinese|english)"
            u"(?![a-z]))[\\p{L}\\p{N}]"_s);
        for (const IcuMatch& w : words)
            if (given.test(QStringView(f).mid(w.whole().start + w.whole().length)))
                return false;
        return true;
    }
    static const IcuRegex plain(
        u"^(?:p[a@4]ss[ _.-]?w[o0]rd|passphrase|passcode|secret|token|api[ _-]?key|access[ _-]?(?:key|token)|"
        u"credential|private[ _-]?key|recovery[ _-]?(?:codes?|phrase|key)|backup[ _-]?codes?|seed[ _-]?phrase|"
        u"one[ _-]?time[ _-]?(?:code|password|pin)|密码|密碼|密钥|密鑰|私钥|私鑰|秘钥|令牌|恢复码|备用码|助记词|通关密语|通關密語)$"_s);
    static const IcuRegex topicAfter(
        u"^s?\\s*(?:(?:policy|policies|rules?|requirements?|strength|length|complexity|managers?|management|"
        u"resets?|rotation|expiry|expiration|hygiene|fields?|prompts?|forms?|dialog|leaks?|breach|sharing|"
        u"storage|best practices?|guidelines?|files?)(?![a-z])|游戏|遊戲|策略|规则|規則|要求|强度|強度|长度|長度|复杂度|複雜度|"
        u"管理器|管理|重置|过期|過期|输入框|輸入框|规范|規範|泄露|泄漏)"_s);
    // A rule says what must happen to a credential, never what it is: "must
    // be rotated", not "must be sunflower".
    static const IcuRegex ruleAfter(
        u"^s?\\s*(?:(?:should|must|shall|will|can|cannot|can't|may|need to|needs to|have to|has to)(?:\\s+not)?"
        u"\\s+(?:never\\s+|always\\s+)?(?:be\\s+(?:changed|rotated|reset|updated|renewed|at least|longer|stored|"
        u"kept|encrypted|hashed|unique|different|strong|complex|shared|sent|committed|written|pasted|reused|used|"
        u"given|typed|checked|scanned)|go|stay|live|expire|rotate|change|contain|include|have|never)|never|"
        u"shouldn't|mustn't|don't|do not|does not|doesn't|are never|is never|aren't|isn't|expire|expires|go in|"
        u"goes in|belong|belongs|stay out|stays out|are rotated|is rotated|get rotated)(?![a-z])|"
        u"^(?:不能|不要|不得|不可|必须|必須|至少|需要|应该|應該|别|別|禁止|严禁|嚴禁|定期)(?![^，。]*(?:是|为|為|[:：=])\\s*[a-z0-9])"_s);
    static const IcuRegex ruleBefore(
        u"(?<![a-z])(?:never|don't|do not|not|avoid|stop|no one|nobody)\\s+(?:[a-z']+\\s+){0,3}$|"
        // What is done to a credential, never what it is: "rotate the AWS
        // access keys", "mysql -p asks for the password".
        u"(?<![a-z])(?:rotate|rotating|rotated|revoke|revoked|revoking|reset|resetting|renew|regenerate|"
        u"asks? for|asked for|prompts? for|prompted for|enter|type in|forgot|forgotten|lost|change|changing|"
        u"expire|expired|update|store|stores|keep|keeps|takes?|needs?|requires?|expects?|accepts?)\\s+(?:(?:the|your|my|our|all|a|an|its|their|new|old|"
        u"[a-z0-9]{2,12})\\s+){0,3}$|"
        u"(?:不要|别|別|不能|切勿|禁止|严禁|嚴禁|勿)[^，。,.]{0,6}$"_s);
    // The rest of a key's name may stand between ("SECRET_KEY=…") and quotes
    // around the stand-in ("password = \"<password>\"").
    static const IcuRegex standInAfter(
        u"^[\\p{L}\\p{N}_.-]*\\s*[\"']?\\s*(?:=>|[:=：>]|(?:(?:is|are|was)\\s+)?(?:(?:comes?|read|taken|set|injected|loaded|passed)\\s+)?"
        u"(?:from|in|via|by)|is|是|为|為|来自|从|從)?\\s*[\"'“‘]?\\x{22EF}[\"'”’]?\\s*[,;]?\\s*(?:$|[#)}\\]\\s<])"_s);
    for (const IcuMatch& w : words) {
        const IcuGroup& g = w.whole();
        const QStringView before = QStringView(f).left(g.start);
        const QStringView after = QStringView(f).mid(g.start + g.length);
        // A value that stands in for the credential ("_authToken=${NPM_TOKEN}"),
        // or the name of a variable that holds it ("the DISCORD_TOKEN env var").
        if (standInAfter.test(after) || inVariableName(f, g))
            continue;
        // A file's name in a path: "~/.aws/credentials".
        if (!before.isEmpty() && QStringView(u"/\\").contains(before.back()))
            continue;
        // An XML element's closing tag, after its stand-in: `<password>⋯</password>`.
        static const IcuRegex standInBefore(u"\\x{22EF}\\s*</$"_s);
        if (standInBefore.test(before) && after.startsWith(u'>'))
            continue;
        // The word for a password in another language, with no value after
        // it: "senha do wifi está na geladeira", «не забудь змінити пароль».
        static const IcuRegex foreign(
            u"^(?:mots?[ _-]de[ _-]passe|passw[o0]rt\\w*|kennw[o0]rt\\w*|contrase[nñ]as?|senhas?|palavras?[ -]passe|"
            u"парол\\w*)$"_s);
        // A question asks for no value ("Forgot password?", "Nakalimutan ang
        // password?", «비밀번호를 잊으셨나요?»): the word, at most a particle
        // or a few words, then the question mark.
        static const IcuRegex question(u"^[\\p{L}\\p{M}]*(?:\\s+[\\p{L}\\p{M}'’]+){0,3}\\s*[?？]"_s);
        if (question.test(after))
            continue;
        // A value after a separator, or a password of digits a few words
        // on, not a year: «пароль от вайфая 48213377».
        static const IcuRegex valueFollows(
            u"^(?:\\s*[^\\s:=：]+){0,4}?\\s*[:=：]\\s*\\S|"
            u"^(?:\\s+[^\\s0-9,;.!?]+){0,4}\\s+(?!(?:19|20)[0-9]{2}(?![0-9]))[0-9]{4,12}(?![0-9]|[.:/,-][0-9])"_s);
        if (foreign.test(g.text) && !valueFollows.test(after))
            continue;
        if (!plain.test(g.text))
            return false;
        // A word of its own, not part of a longer one ("tokenizer").
        const bool latin = g.text.at(0).unicode() < 0x80;
        if (latin && ((!before.isEmpty() && before.back().isLetter()) ||
                      (!after.isEmpty() && after.front().isLetter() && after.front() != u's') ||
                      (after.size() > 1 && after.front() == u's' && after.at(1).isLetter())))
            return false;
        if (!topicAfter.test(after) && !ruleAfter.test(after) && !ruleBefore.test(before) &&
            !standInAfter.test(after))
            return false;
    }
    return true;
}

// A password handed over in a chat or a mail: "here you go: Marigold!77",
// "it's: hunter22", «给你：Lily@2024». The word must look like a password.
bool holdsHandedOverPassword(const QString& line) {
    static const IcuRegex handOver(
        u"(?<![a-z])(?:here you go|here you are|here it is|here's the (?:new )?one|it's|it is|try|use this|"
        u"this one)\\s*[:：,，-]\\s*(\\S+)|"
        u"(?:给你|給你|给您|給您|发你|發你|拿去|用这个|用這個|试试|試試)\\s*[:：,，]?\\s*([\\x21-\\x7e]+)"_s,
        IcuRegex::CaseInsensitive);
    const QString written = line.normalized(QString::NormalizationForm_KC);
    for (const IcuMatch& m : handOver.allMatches(written)) {
        const QString value = strippedToken(m.hasGroup(1) ? m.group(1) : m.group(2));
        if (value.size() < 5 || !isAsciiText(value) || isOrdinaryValue(value))
            continue;
        if (isPasswordLike(value) || isCommonPassword(value))
            return true;
        bool letter = false, other = false;
        for (QChar c : value) {
            letter = letter || c.isLetter();
            other = other || c.isDigit() || isPasswordSymbol(c);
        }
        if (letter && other)
            return true;
    }
    return false;
}

// A password told by its change from another: "the same as the old one but
// with a capital B and a ! at the end", «和以前的一样，最后加个!».
bool holdsPasswordRecipe(const QString& f) {
    static const IcuRegex base(
        u"(?<![a-z])(?:same as|like|just like)\\s+(?:the|my|our|your)?\\s*(?:old|previous|last|usual|former|"
        u"other|wifi's|work)\\s+(?:one|password|pin|code)|"
        u"(?:和|跟|同)(?:以前|之前|原来|原來|旧的|舊的|上一个|上一個|老的|原先)[^，。]{0,6}(?:一样|一樣|相同)"_s);
    static const IcuRegex change(
        u"(?<![a-z])(?:capital|upper ?case|lower ?case|number|digit|symbol|exclamation|at the (?:end|start|front|"
        u"beginning)|instead of|plus|year|swap(?:ped)?|replace[d]?|add(?:ed)?)(?![a-z])|[!@#$%&*?]|"
        u"大写|小写|后面加|後面加|前面加|末尾加|最后加|最後加|加个|加個|加一个|换成|換成|改成"_s);
    const auto m = base.firstMatch(f);
    return m && change.test(QStringView(f).mid(m->whole().start + m->whole().length));
}

} // namespace MemoryCredentialFilter::Rules
