#include "capture/PreviewTaskParsingService.h"

#include "capture/PreviewParserError.h"
#include "language/Localization.h"
#include "support/IcuRegex.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

#define AMBREL_NUMERAL u"[零一二两三四五六七八九十\\d]"
#define AMBREL_PART u"上午|下午|晚上|中午|早上|傍晚|夜里"

struct TitleRules {
    // The schedule phrases a title may start with, tried in turn on what is
    // left: a day, a month's day (with its year), a clock time (with its part
    // of the day), a part of the day. A number goes only together with 点 or
    // 月, so titles such as 点外卖, 半年总结 and 3个方案 keep their first
    // characters.
    std::array<IcuRegex, 5> chineseLeads{
        IcuRegex(u"^(?:大后天|后天|明天|今天|今晚|明晚|今早|明早|月底)"_s),
        IcuRegex(u"^(?:(?:\\d{4}|今)年)?" AMBREL_NUMERAL u"{1,3}月(?:" AMBREL_NUMERAL u"{1,3}[日号]?|月?底)"_s),
        IcuRegex(u"^(?:(?:" AMBREL_PART u"|凌晨|早)\\s*)?" AMBREL_NUMERAL u"{1,3}点钟?(?:过?半|过?" AMBREL_NUMERAL
                 u"{1,3}[分刻]?)?"_s),
        IcuRegex(u"^(?:(?:" AMBREL_PART u")\\s*)?\\d{1,2}[:：]\\d{2}(?:[:：]\\d{2})?(?!\\d)(?!\\s*(?:am|pm)\\b)"_s,
                 IcuRegex::CaseInsensitive),
        IcuRegex(u"^(?:" AMBREL_PART u")"_s),
    };
    IcuRegex chineseReminder{QStringLiteral("提醒我")};
    // A day (or a month's day, ordinals and a year included) goes only
    // together with the clock time after it.
    IcuRegex englishTime{
        QStringLiteral(
            "^(today|tomorrow|day after tomorrow|next week|"
            "(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
            "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?\\s+\\d{1,2}(?:st|nd|rd|th)?"
            "(?:,?\\s+\\d{4})?,?)?\\s*(at\\s+)?\\d{1,2}(:\\d{2})?\\s*(am|pm)?\\b"),
        IcuRegex::CaseInsensitive};
    // Whole words only: "remind meeting" and "remind me tomorrow" keep their words.
    IcuRegex englishReminder{QStringLiteral("(remind me to|remind me|please remind me)\\b\\s*"),
                             IcuRegex::CaseInsensitive};
};

#undef AMBREL_NUMERAL
#undef AMBREL_PART

const TitleRules& titleRules() {
    static const TitleRules rules;
    return rules;
}

// Whether the time parser reads `fragment` as a schedule (with a clock time
// when `exact`): the title loses only what the schedule took, so 一点儿 and
// 一月一次 stay.
bool readAsSchedule(const QString& fragment, bool exact) {
    static const QDateTime anchor(QDate(2026, 1, 7), QTime(4, 0), QTimeZone::utc());
    const TimePrecision precision =
        NaturalLanguageTimeParser().parse(fragment, anchor, ZonedCalendar::shanghai().zone()).schedule.precision;
    return exact ? precision == TimePrecision::exact : precision != TimePrecision::none;
}

qsizetype leadingSpaces(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// Takes the leading schedule phrases off `text`, each with the character
// after it as the parser's context.
QString withoutLeadingChineseSchedule(QString text) {
    for (bool found = true; found;) {
        found = false;
        const qsizetype from = leadingSpaces(text);
        for (const IcuRegex& lead : titleRules().chineseLeads) {
            const auto match = lead.firstMatch(QStringView(text).mid(from));
            if (!match || match->whole().length == 0 ||
                !readAsSchedule(text.mid(from, match->whole().length + 1), false))
                continue;
            text = text.mid(from + match->whole().length);
            found = true;
            break;
        }
    }
    return text;
}

QString withoutLeadingEnglishSchedule(const QString& text) {
    const qsizetype from = leadingSpaces(text);
    const auto match = titleRules().englishTime.firstMatch(QStringView(text).mid(from));
    if (!match || !readAsSchedule(text.mid(from, match->whole().length + 1), true))
        return text;
    return text.mid(from + match->whole().length);
}

template <typename E> struct KeywordRule {
    IcuRegex pattern;
    E value;
};

const std::array<KeywordRule<TaskDomain>, 4>& domainRules() {
    static const std::array<KeywordRule<TaskDomain>, 4> rules{{
        {IcuRegex(QStringLiteral("客户|合同|方案|报告|项目|报价|会议|邮件|复盘|培训")), TaskDomain::work},
        {IcuRegex(
             QStringLiteral("client|contract|proposal|report|project|quote|meeting|email|retro|training"),
             IcuRegex::CaseInsensitive),
         TaskDomain::work},
        {IcuRegex(QStringLiteral("猫粮|牛奶|快递|体检|照片|浇水|关窗|植物")), TaskDomain::life},
        {IcuRegex(
             QStringLiteral("cat food|milk|parcel|package|checkup|photos|water the|close the window|plants"),
             IcuRegex::CaseInsensitive),
         TaskDomain::life},
    }};
    return rules;
}

const std::array<KeywordRule<TaskPriority>, 4>& priorityRules() {
    static const std::array<KeywordRule<TaskPriority>, 4> rules{{
        {IcuRegex(QStringLiteral("紧急|重要|高优先级")), TaskPriority::high},
        {IcuRegex(QStringLiteral("\\burgent\\b|\\bimportant\\b|\\basap\\b|high priority|top priority"),
                  IcuRegex::CaseInsensitive),
         TaskPriority::high},
        {IcuRegex(QStringLiteral("低优先级|不着急|有空再")), TaskPriority::low},
        {IcuRegex(QStringLiteral("low priority|no rush|whenever|someday"), IcuRegex::CaseInsensitive),
         TaskPriority::low},
    }};
    return rules;
}

// The first rule that finds its pattern decides.
template <typename E, std::size_t N>
E firstFound(const std::array<KeywordRule<E>, N>& rules, const QString& text, E fallback) {
    for (const auto& rule : rules)
        if (rule.pattern.test(text))
            return rule.value;
    return fallback;
}

} // namespace

QString PreviewTaskParsingService::connectionLabel() const {
    return L(QStringLiteral("本机数据 · 仅保存在这台电脑"));
}

QList<TaskDraft> PreviewTaskParsingService::parse(const AmbrelCapture& capture, const QTimeZone& timeZone,
                                                  const ParseCancellationToken& cancellation) const {
    cancellation.pause(pauseDuration);

    const QString text = Text::trimmed(capture.rawText);
    if (text.isEmpty())
        throw PreviewParserError(PreviewParserError::emptyInput);

    const TaskSchedule schedule = m_timeParser.parse(text, capture.createdAt, timeZone).schedule;
    QString title = cleanTitle(text);
    if (title.isEmpty())
        title = text;
    return {TaskDraft(std::move(title), domain(text), priority(text), schedule, 0.8, text)};
}

QString PreviewTaskParsingService::cleanTitle(const QString& text) {
    const TitleRules& rules = titleRules();
    QString title = withoutLeadingChineseSchedule(text);
    title = rules.chineseReminder.replaceAll(title, QString());
    title = withoutLeadingEnglishSchedule(title);
    title = rules.englishReminder.replaceAll(title, QString());
    return Text::trimmed(title);
}

TaskDomain PreviewTaskParsingService::domain(const QString& text) {
    return firstFound(domainRules(), text, TaskDomain::unclassified);
}

TaskPriority PreviewTaskParsingService::priority(const QString& text) {
    return firstFound(priorityRules(), text, TaskPriority::normal);
}
