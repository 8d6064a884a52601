#include "capture/PreviewTaskParsingService.h"

#include "capture/PreviewParserError.h"
#include "language/Localization.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

namespace {

struct TitleRules {
    // A leading day, part of the day and clock hour. A number goes only
    // together with 点, so titles such as 点外卖, 半年总结 and 3个方案 keep
    // their first characters.
    IcuRegex chineseTime{
        QStringLiteral("^(今天|明天|后天)?(上午|下午|晚上|中午)?(?:[零一二两三四五六七八九十\\d]+点半?)?")};
    IcuRegex chineseReminder{QStringLiteral("提醒我")};
    IcuRegex englishTime{
        QStringLiteral(
            "^(today|tomorrow|day after tomorrow|next week)?\\s*(at\\s+)?\\d{1,2}(:\\d{2})?\\s*(am|pm)?\\b"),
        IcuRegex::CaseInsensitive};
    // Whole words only: "remind meeting" and "remind me tomorrow" keep their words.
    IcuRegex englishReminder{QStringLiteral("(remind me to|remind me|please remind me)\\b\\s*"),
                             IcuRegex::CaseInsensitive};
};

const TitleRules& titleRules() {
    static const TitleRules rules;
    return rules;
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
    QString title = rules.chineseTime.replaceAll(text, QString());
    title = rules.chineseReminder.replaceAll(title, QString());
    title = rules.englishTime.replaceAll(title, QString());
    title = rules.englishReminder.replaceAll(title, QString());
    return Text::trimmed(title);
}

TaskDomain PreviewTaskParsingService::domain(const QString& text) {
    return firstFound(domainRules(), text, TaskDomain::unclassified);
}

TaskPriority PreviewTaskParsingService::priority(const QString& text) {
    return firstFound(priorityRules(), text, TaskPriority::normal);
}
