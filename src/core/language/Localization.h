#pragma once

#include "support/EnumText.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Settings;

// The user's choice of interface language; the picker offers the cases in this order.
enum class AppLanguage { system, chinese, english };
// The language actually shown.
enum class ResolvedLanguage { chinese, english };

template <> struct EnumTable<AppLanguage> {
    static constexpr std::array<std::pair<AppLanguage, const char16_t*>, 3> cases{{
        {AppLanguage::system, u"system"},
        {AppLanguage::chinese, u"zh-Hans"},
        {AppLanguage::english, u"en"},
    }};
};

template <> struct EnumTable<ResolvedLanguage> {
    static constexpr std::array<std::pair<ResolvedLanguage, const char16_t*>, 2> cases{{
        {ResolvedLanguage::chinese, u"chinese"},
        {ResolvedLanguage::english, u"english"},
    }};
};

// The label of a choice in the language picker; only "follow system" is translated.
QString pickerLabel(AppLanguage language);

// Process-wide language state: the cached choice and its resolution, guarded
// by one non-recursive lock. Every function may be called from any thread.
namespace AmbrelLocalization {

inline constexpr QStringView defaultsKey = u"appLanguage";
inline constexpr QStringView environmentKey = u"AMBREL_LANGUAGE";

// Where the choice comes from. They are called while the lock is held, so
// they must not call back into this namespace.
struct Sources {
    // The value of AMBREL_LANGUAGE; absent when the variable is not set
    // (an empty value counts as set).
    std::function<std::optional<QString>()> environment;
    std::shared_ptr<Settings> settings;
    // The system's preferred language tags, most preferred first.
    std::function<QStringList()> preferredLanguages;
};

// The process environment, QSettings and QLocale::system().uiLanguages().
Sources systemSources();
// Replaces the sources and forgets the cached choice and resolution. Until it
// is called, systemSources() are used.
void useSources(Sources sources);

// The current choice: the environment beats the stored setting; anything
// that is not a valid value gives system.
AppLanguage preference();
// Makes the choice current for the rest of the process (over the environment
// too) and, when persisting, stores it under "appLanguage".
void setPreference(AppLanguage language, bool persisting = true);
ResolvedLanguage resolved();
bool isEnglish();
// en_US when English is shown, zh_CN otherwise; for date formatting.
QLocale displayLocale();

// The text to show for a key, without arguments: the key itself in Chinese
// and for keys the table lacks.
QString text(const QString& key);
// The table's entry whatever the current language.
std::optional<QString> englishTranslation(const QString& key);
// Number of distinct keys in the English table.
int englishTableSize();

} // namespace AmbrelLocalization

// Every visible text passes through L: the key is the Chinese source text;
// "%@" placeholders take the arguments in order. Without arguments the text
// is returned as it stands (so a bare "%" survives). Chinese counts take no
// plural, so an English text writes its noun as "{one|other}" after the
// count's "%@": the singular when that argument is "1", else the plural.
QString L(const QString& key, const QStringList& arguments = {});

// L for a text the Chinese writes alike in places where the English does not
// (待办 is "Todos" as a heading but "Todo" as one item's kind). The English
// table holds it under context, U+0004, key; without such an entry this is L.
QString Lc(QStringView context, const QString& key, const QStringList& arguments = {});
