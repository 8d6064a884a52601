/*
 * Decides whether the interface shows Chinese or English, and turns Chinese source texts into the
 * text to display. The choice is resolved lazily: sources give a preference, the preference gives
 * a language, and both results are cached in one locked state until the sources or the preference
 * change. Lookups ask for that language first, then read the English table, and fall back to the
 * key itself. L and Lc add plural choice and argument filling on top. The lock is not recursive,
 * so the unlocked helpers run only under a caller's guard and must not call the public functions.
 */
#include "language/Localization.h"

#include "language/LocalizationTable.h"
#include "support/Format.h"
#include "support/Settings.h"

#include <QtGlobal>
#include <algorithm>
#include <mutex>

namespace {

// An empty optional means "not worked out yet". storedResolved is derived from storedPreference,
// so whatever changes the preference or the sources must reset it too.
struct State {
    std::mutex lock;
    std::optional<AmbrelLocalization::Sources> sources;
    std::optional<AppLanguage> storedPreference;
    std::optional<ResolvedLanguage> storedResolved;
};

State& state() {
    static State s;
    return s;
}

// The caller holds the lock.
AmbrelLocalization::Sources& unlockedSources() {
    State& s = state();
    // Built on first need, so a useSources call made before any read keeps the system sources from
    // being created at all.
    if (!s.sources)
        s.sources = AmbrelLocalization::systemSources();
    return *s.sources;
}

// The caller holds the lock.
AppLanguage unlockedPreference() {
    State& s = state();
    if (s.storedPreference)
        return *s.storedPreference;
    const AmbrelLocalization::Sources& sources = unlockedSources();
    std::optional<QString> candidate = sources.environment ? sources.environment() : std::nullopt;
    if (!candidate && sources.settings)
        candidate = sources.settings->string(AmbrelLocalization::defaultsKey.toString());
    // An environment value that matches no case gives system at once; the stored setting is not
    // tried as a second chance, because candidate is already filled.
    const AppLanguage language =
        candidate ? enumFromText<AppLanguage>(*candidate).value_or(AppLanguage::system) : AppLanguage::system;
    s.storedPreference = language;
    return language;
}

// No cache and no lock of its own; the caller holds the lock for the read of
// the system's languages.
ResolvedLanguage resolve(AppLanguage language) {
    switch (language) {
    case AppLanguage::chinese:
        return ResolvedLanguage::chinese;
    case AppLanguage::english:
        return ResolvedLanguage::english;
    case AppLanguage::system:
        break;
    }
    const AmbrelLocalization::Sources& sources = unlockedSources();
    const QStringList tags = sources.preferredLanguages ? sources.preferredLanguages() : QStringList();
    // The first tag in either language wins, and other languages are skipped: fr-FR, zh-TW, en-US
    // gives Chinese. Only the prefix counts, so every Chinese variant resolves alike.
    for (const QString& tag : tags) {
        const QString lower = tag.toLower();
        if (lower.startsWith(u"zh"))
            return ResolvedLanguage::chinese;
        if (lower.startsWith(u"en"))
            return ResolvedLanguage::english;
    }
    return ResolvedLanguage::english;
}

} // namespace

QString pickerLabel(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return L(QStringLiteral("跟随系统"));
    case AppLanguage::chinese:
        return QStringLiteral("中文（简体）");
    case AppLanguage::english:
        return QStringLiteral("English");
    }
    return QString();
}

namespace AmbrelLocalization {

Sources systemSources() {
    Sources sources;
    sources.environment = []() -> std::optional<QString> {
        const char* name = "AMBREL_LANGUAGE";
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    };
    sources.settings = std::make_shared<QSettingsStore>();
    sources.preferredLanguages = [] { return QLocale::system().uiLanguages(); };
    return sources;
}

void useSources(Sources sources) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.sources = std::move(sources);
    s.storedPreference.reset();
    s.storedResolved.reset();
}

AppLanguage preference() {
    std::lock_guard guard(state().lock);
    return unlockedPreference();
}

void setPreference(AppLanguage language, bool persisting) {
    State& s = state();
    std::shared_ptr<Settings> settings;
    {
        std::lock_guard guard(s.lock);
        s.storedPreference = language;
        s.storedResolved.reset();
        // The shared pointer is copied under the lock, so the store stays alive for the write
        // below even if another thread replaces the sources meanwhile.
        settings = unlockedSources().settings;
    }
    // The write happens outside the lock; "system" is stored too, so the key
    // is never removed.
    if (persisting && settings)
        settings->setValue(defaultsKey.toString(), textValue(language));
}

ResolvedLanguage resolved() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Once cached, a later change of the system's languages goes unnoticed until setPreference or
    // useSources clears the result.
    if (!s.storedResolved)
        s.storedResolved = resolve(unlockedPreference());
    return *s.storedResolved;
}

bool isEnglish() {
    return resolved() == ResolvedLanguage::english;
}

QLocale displayLocale() {
    return QLocale(isEnglish() ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
}

QString text(const QString& key) {
    if (!isEnglish())
        return key;
    // The table is read after the lock is released.
    return LocalizationTable::englishTable().value(key, key);
}

std::optional<QString> englishTranslation(const QString& key) {
    const auto& table = LocalizationTable::englishTable();
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

int englishTableSize() {
    return static_cast<int>(LocalizationTable::englishTable().size());
}

} // namespace AmbrelLocalization

namespace {

// Replaces each "{one|other}" of an English text by the form its count asks
// for: the count is the argument of the nearest "%@" before it (the first
// argument when none comes before). Runs before the arguments are filled in,
// so an argument's own braces are never read.
QString choosePluralForms(QStringView pattern, const QStringList& arguments) {
    QString out;
    out.reserve(pattern.size());
    qsizetype placeholders = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Both two-character forms are copied whole, so in "%%@" the "@" belongs to no placeholder
        // and is not counted.
        if (c == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'@' || pattern[i + 1] == u'%')) {
            if (pattern[i + 1] == u'@')
                ++placeholders;
            out += pattern.mid(i, 2);
            ++i;
            continue;
        }
        if (c == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            const qsizetype bar = close < 0 ? -1 : pattern.mid(i + 1, close - i - 1).indexOf(u'|');
            // A brace pair without a bar is ordinary text and is copied through. In "%@
            // {item|items}" the brace is at 3, close is 14 and bar is 4, giving "item" and
            // "items".
            if (bar >= 0) {
                // Too few arguments give an empty count here, which selects the plural.
                const QString count = arguments.value(std::max<qsizetype>(placeholders - 1, 0)).trimmed();
                const QStringView one = pattern.mid(i + 1, bar);
                const QStringView other = pattern.mid(i + 2 + bar, close - i - 2 - bar);
                out += count == u"1" ? one : other;
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Plural forms are chosen only for an English entry with arguments; a key shown for lack of one is
// filled directly.
QString shown(const std::optional<QString>& english, const QString& key, const QStringList& arguments) {
    if (!english)
        return arguments.isEmpty() ? key : Format::fill(key, arguments);
    if (arguments.isEmpty())
        return *english;
    return Format::fill(choosePluralForms(*english, arguments), arguments);
}

// Empty both when Chinese is shown and when the table lacks the key; either way the caller shows
// the key.
std::optional<QString> englishShown(const QString& key) {
    if (!AmbrelLocalization::isEnglish())
        return std::nullopt;
    return AmbrelLocalization::englishTranslation(key);
}

} // namespace

QString L(const QString& key, const QStringList& arguments) {
    return shown(englishShown(key), key, arguments);
}

QString Lc(QStringView context, const QString& key, const QStringList& arguments) {
    std::optional<QString> english = englishShown(context.toString() + QChar(0x0004) + key);
    if (!english)
        english = englishShown(key);
    // Falls back to the bare key, so the context never reaches the screen.
    return shown(english, key, arguments);
}
