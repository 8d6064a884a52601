/*
 * Maps a request's wording to a task list by walking two ordered tables, phrases and then
 * patterns, and stopping at the first hit. A request that names two lists therefore gets the one
 * whose entry stands earlier in the tables, wherever the words stand in the text.
 */
#include "language/QueryScopeRouter.h"

#include "support/IcuRegex.h"

#include <array>

namespace {

struct Phrase {
    const char16_t* text;
    QueryScope scope;
};

// Grouped by scope in the order the groups are tried: "已完成" must beat
// "查看今天" in the same request.
constexpr std::array<Phrase, 11> phrases{{
    {u"已完成", QueryScope::completed},
    {u"完成的事项", QueryScope::completed},
    {u"未来七天", QueryScope::nextSevenDays},
    {u"未来 7 天", QueryScope::nextSevenDays},
    {u"接下来一周", QueryScope::nextSevenDays},
    {u"全部事项", QueryScope::activeStage},
    {u"整体事项", QueryScope::activeStage},
    {u"这个阶段", QueryScope::activeStage},
    {u"本阶段", QueryScope::activeStage},
    {u"查看今天", QueryScope::today},
    {u"打开Ambrel", QueryScope::today},
}};

struct PatternRule {
    IcuRegex pattern;
    QueryScope scope;
};

// Unanchored on purpose: "completed" also matches inside a longer word.
const std::array<PatternRule, 4>& patternRules() {
    // Constructed once, on the first request that no phrase settles, and reused by later calls.
    static const std::array<PatternRule, 4> rules{{
        {IcuRegex(QStringLiteral("completed|done tasks"), IcuRegex::CaseInsensitive), QueryScope::completed},
        {IcuRegex(QStringLiteral("next 7 days|next seven days|this week"), IcuRegex::CaseInsensitive),
         QueryScope::nextSevenDays},
        {IcuRegex(QStringLiteral("all tasks|everything|active stage"), IcuRegex::CaseInsensitive),
         QueryScope::activeStage},
        {IcuRegex(QStringLiteral("\\btoday\\b"), IcuRegex::CaseInsensitive), QueryScope::today},
    }};
    return rules;
}

} // namespace

namespace QueryScopeRouter {

std::optional<QueryScope> route(QStringView text) {
    // Case and spacing count here: "打开ambrel" matches no phrase.
    for (const Phrase& phrase : phrases)
        if (text.contains(QStringView(phrase.text)))
            return phrase.scope;
    // Rule order decides mixed requests: "everything due today" gives activeStage, because that
    // rule is tested before the one for today.
    for (const PatternRule& rule : patternRules())
        if (rule.pattern.test(text))
            return rule.scope;
    return std::nullopt;
}

} // namespace QueryScopeRouter
