#include "capture/PreviewTaskParsingService.h"

#include "capture/CaptureTimeReading.h"
#include "capture/PreviewParserError.h"
#include "language/Localization.h"
#include "language/NaturalLanguageTimeParser.h"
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
    std::array<IcuRegex, 6> chineseLeads{
        IcuRegex(u"^(?:大后天|后天|明天|今天|今晚|明晚|今早|明早|月底)"_s),
        IcuRegex(u"^(?:下下|下|本|这|上)?个?(?:周|星期|礼拜)[一二三四五六日天]"_s),
        IcuRegex(u"^(?:(?:\\d{4}|今)年)?" AMBREL_NUMERAL u"{1,3}月(?:" AMBREL_NUMERAL u"{1,3}[日号]?|月?底)"_s),
        IcuRegex(u"^(?:(?:" AMBREL_PART u"|凌晨|早)\\s*)?" AMBREL_NUMERAL u"{1,3}点钟?(?:过?半|过?" AMBREL_NUMERAL
                 u"{1,3}[分刻]?)?"_s),
        IcuRegex(u"^(?:(?:" AMBREL_PART u")\\s*)?\\d{1,2}[:：]\\d{2}(?:[:：]\\d{2})?(?!\\d)(?!\\s*(?:am|pm)\\b)"_s,
                 IcuRegex::CaseInsensitive),
        IcuRegex(u"^(?:" AMBREL_PART u")"_s),
    };
    IcuRegex chineseReminder{QStringLiteral("提醒我")};
    // A deadline word left at the head once the time before it went
    // (周五前交报告), unless it starts a word of its own (前台, 前天).
    IcuRegex chineseDeadlineLead{u"^(?:之前|以前|前)(?![台面天年夜辈任期线端景往进提后方者排门])"_s};
    // The English time phrases the parser reads, each with the word that only
    // joins it to the rest (at, by, on, before, due). A weekday alone is
    // whole; abbreviated only after next or this, so "the sun" stays.
    IcuRegex englishTime{
        QStringLiteral(
            "(?:\\b(?:at|by|on|before|due|until)\\s+)?(?:"
            // An am/pm time also when written against Chinese (9am开会).
            "(?:\\b|(?<=\\p{Han}))\\d{1,2}(?::\\d{2}(?::\\d{2})?)?\\s*(?:am|pm)(?:\\b|(?=\\p{Han}))|"
            "\\b(?:"
            "(?:the\\s+)?day after tomorrow|tomorrow|today|tonight|"
            "(?:next|this)\\s+(?:mon(?:day)?|tues?(?:day)?|wed(?:s|nesday)?|thu(?:rs?)?(?:day)?|fri(?:day)?|"
            "sat(?:urday)?|sun(?:day)?)|"
            "(monday|tuesday|wednesday|thursday|friday|saturday|sunday)|"
            "(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
            "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?\\s+\\d{1,2}(?:st|nd|rd|th)?"
            "(?:,?\\s+\\d{4})?|"
            "(?:\\d{4}/)?\\d{1,2}/\\d{1,2}(?:/\\d{4})?|"
            "end of (?:the |this )?month|"
            "(?:[01]?\\d|2[0-3]):[0-5]\\d(?::[0-5]\\d)?|"
            "(?:this\\s+|in\\s+the\\s+)?(?:morning|afternoon|evening)|noon"
            ")\\b)"),
        IcuRegex::CaseInsensitive};
    // Whole words only: "remind meeting" and "remind me tomorrow" keep their words.
    // What keeps the parser from reading a weekday alone (every Monday).
    IcuRegex otherWeekCue{QStringLiteral("\\b(?:weeks?|next|last|every|each|past|previous|following|after)\\b"),
                          IcuRegex::CaseInsensitive};
    IcuRegex englishReminder{QStringLiteral("(remind me to|remind me|please remind me)\\b\\s*"),
                             IcuRegex::CaseInsensitive};
};

#undef AMBREL_NUMERAL
#undef AMBREL_PART

const TitleRules& titleRules() {
    static const TitleRules rules;
    return rules;
}

// Whether the time parser reads `fragment` as a schedule: the title loses
// only what the schedule took, so 一点儿 and 一月一次 stay.
bool readAsSchedule(const QString& fragment) {
    static const QDateTime anchor(QDate(2026, 1, 7), QTime(4, 0), QTimeZone::utc());
    return CaptureTimeReading::read(fragment, anchor, ZonedCalendar::shanghai().zone()).schedule.precision !=
           TimePrecision::none;
}

qsizetype leadingSpaces(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// Takes the leading schedule phrases off `text`, each with the character
// after it as the parser's context, then a deadline word they leave behind.
QString withoutLeadingChineseSchedule(QString text) {
    bool any = false;
    for (bool found = true; found;) {
        found = false;
        const qsizetype from = leadingSpaces(text);
        for (const IcuRegex& lead : titleRules().chineseLeads) {
            const auto match = lead.firstMatch(QStringView(text).mid(from));
            if (!match || match->whole().length == 0 || !readAsSchedule(text.mid(from, match->whole().length + 1)))
                continue;
            text = text.mid(from + match->whole().length);
            found = any = true;
            break;
        }
    }
    if (any) {
        const qsizetype from = leadingSpaces(text);
        if (const auto match = titleRules().chineseDeadlineLead.firstMatch(QStringView(text).mid(from)))
            text = text.mid(from + match->whole().length);
    }
    return text;
}

// Drops each English time phrase the parser reads, wherever it stands, when
// the text is read as a schedule at all. A weekday alone is no time where
// the parser leaves it (every Monday).
QString withoutEnglishSchedule(const QString& text) {
    if (!readAsSchedule(text))
        return text;
    const bool weekdaysLeft = titleRules().otherWeekCue.test(text);
    QString out;
    qsizetype kept = 0;
    for (const IcuMatch& match : titleRules().englishTime.allMatches(text)) {
        const qsizetype start = match.whole().start;
        const qsizetype end = start + match.whole().length;
        if ((match.hasGroup(1) && weekdaysLeft) || !readAsSchedule(match.whole().text))
            continue;
        out += text.mid(kept, start - kept);
        kept = end;
    }
    if (kept == 0)
        return text;
    out += text.mid(kept);
    static const IcuRegex spaces(QStringLiteral("\\s{2,}"));
    return spaces.replaceAll(out, QStringLiteral(" "));
}

// Separators a removed phrase leaves at either end («交房租，», "call mom,").
QString withoutEdgeSeparators(const QString& text) {
    static const QString separators = QStringLiteral("，,。.、；;：:～~—–-·");
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from).isSpace() || separators.contains(text.at(from))))
        ++from;
    while (to > from && (text.at(to - 1).isSpace() || separators.contains(text.at(to - 1))))
        --to;
    return text.mid(from, to - from);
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

    const TaskSchedule schedule = CaptureTimeReading::read(text, capture.createdAt, timeZone).schedule;
    QString title = cleanTitle(text);
    if (title.isEmpty())
        title = text;
    return {TaskDraft(std::move(title), domain(text), priority(text), schedule, 0.8, text)};
}

QString PreviewTaskParsingService::cleanTitle(const QString& text) {
    const TitleRules& rules = titleRules();
    QString title = withoutLeadingChineseSchedule(text);
    title = rules.chineseReminder.replaceAll(title, QString());
    title = withoutEnglishSchedule(title);
    title = rules.englishReminder.replaceAll(title, QString());
    title = Text::trimmed(title);
    // Only what a removal left behind: "e.g." and "…" of the text itself stay.
    return title == Text::trimmed(text) ? title : withoutEdgeSeparators(title);
}

TaskDomain PreviewTaskParsingService::domain(const QString& text) {
    return firstFound(domainRules(), text, TaskDomain::unclassified);
}

TaskPriority PreviewTaskParsingService::priority(const QString& text) {
    return firstFound(priorityRules(), text, TaskPriority::normal);
}
