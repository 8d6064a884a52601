#pragma once

#include "domain/EnumerationHash.h"
#include "support/EnumText.h"

#include <QString>
#include <QStringView>
#include <optional>

// The task list that a short typed or spoken request asks for. The text
// values are shared with the task views of the same names.
enum class QueryScope { today, nextSevenDays, activeStage, completed };

template <> struct EnumTable<QueryScope> {
    static constexpr std::array<std::pair<QueryScope, const char16_t*>, 4> cases{{
        {QueryScope::today, u"today"},
        {QueryScope::nextSevenDays, u"next_7_days"},
        {QueryScope::activeStage, u"active_stage"},
        {QueryScope::completed, u"completed"},
    }};
};

namespace QueryScopeRouter {

// Fixed Chinese phrases first, then a few English patterns; none when nothing
// is recognised. The text is tested exactly as given.
std::optional<QueryScope> route(QStringView text);

} // namespace QueryScopeRouter
