// Uses the core library through its public include folder.
#include "support/IsoDate.h"

#include <cstdio>

int main() {
    const auto instant = IsoDate::parse(u"2026-05-01T09:30:00+08:00");
    if (!instant || IsoDate::format(*instant) != QStringLiteral("2026-05-01T01:30:00Z")) {
        std::fputs("include-check: the core library did not read the date\n", stderr);
        return 1;
    }
    std::puts("include-check: ambrel_core linked and working");
    return 0;
}
