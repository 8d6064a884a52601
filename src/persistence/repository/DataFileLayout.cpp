#include "repository/DataFileLayout.h"

#include <limits>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A recursive check of one value in the written form. Every function takes
// the position of the value's first byte and returns the one after it, or
// nullptr when the text is not in that form.
class Scanner {
public:
    Scanner(const char* begin, const char* end) : m_begin(begin), m_end(end) {}

    const char* value(const char* p, int depth) {
        if (p == m_end || depth > maxDepth)
            return nullptr;
        switch (*p) {
        case '{':
            return object(p, depth);
        case '[':
            return array(p, depth);
        case '"':
            return string(p, false);
        case 't':
            return literal(p, "true");
        case 'f':
            return literal(p, "false");
        case 'n':
            return literal(p, "null");
        default:
            return number(p);
        }
    }

    const char* object(const char* p, int depth) {
        return members(p, depth, [&](std::string_view, const char* v) { return value(v, depth + 1); });
    }

    // An object whose members `member(key, first byte of value)` reads, to
    // the byte after the value.
    template <typename Member> const char* members(const char* p, int depth, Member&& member) {
        if (depth > maxDepth)
            return nullptr;
        ++p;
        if (p != m_end && *p == '}')
            return p + 1;
        std::string_view previous;
        for (;;) {
            const char* keyStart = p + 1;
            const char* q = string(p, true);
            if (!q)
                return nullptr;
            const std::string_view key(keyStart, size_t(q - 1 - keyStart));
            // Qt keeps members sorted by their UTF-16 code units: byte order
            // of UTF-8, as long as no key holds an escape or a character
            // beyond U+FFFF (those are refused above).
            if (previous.data() && !ascending(previous, key))
                return nullptr;
            previous = key;
            if (q == m_end || *q != ':' || q + 1 == m_end)
                return nullptr;
            p = member(key, q + 1);
            if (!p || p == m_end)
                return nullptr;
            if (*p == '}')
                return p + 1;
            if (*p != ',')
                return nullptr;
            ++p;
        }
    }

    const char* array(const char* p, int depth, QList<DataFileLayout::Span>* spans = nullptr) {
        ++p;
        if (p != m_end && *p == ']')
            return p + 1;
        for (;;) {
            const char* q = value(p, depth + 1);
            if (!q || q == m_end)
                return nullptr;
            if (spans)
                spans->append({p - m_begin, q - p});
            if (*q == ']')
                return q + 1;
            if (*q != ',')
                return nullptr;
            p = q + 1;
        }
    }

    // Escapes exactly as Qt writes them: the short forms, \u00xx in lower
    // case for the other control characters, everything else raw UTF-8 (the
    // parser has checked it).
    const char* string(const char* p, bool key) {
        if (p == m_end || *p != '"')
            return nullptr;
        if (key) {
            // Keys are short: a table look-up a byte, to the closing quote or
            // anything a key may not hold.
            static constexpr auto stops = [] {
                std::array<bool, 256> t{};
                for (int c = 0; c < 256; ++c)
                    t[size_t(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0xF0;
                return t;
            }();
            for (++p; p != m_end; ++p)
                if (stops[static_cast<unsigned char>(*p)])
                    return *p == '"' ? p + 1 : nullptr;
            return nullptr;
        }
        for (++p; p != m_end; ++p) {
            p = plainRun(p);
            if (p == m_end)
                break;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                return p + 1;
            if (c < 0x20 || (key && (c >= 0xF0 || c == '\\')))
                return nullptr;
            if (c != '\\')
                continue;
            if (++p == m_end)
                return nullptr;
            switch (*p) {
            case '"':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                continue;
            case 'u': {
                if (m_end - p < 5 || p[1] != '0' || p[2] != '0' || (p[3] != '0' && p[3] != '1'))
                    return nullptr;
                const char low = p[4];
                const bool hex = (low >= '0' && low <= '9') || (low >= 'a' && low <= 'f');
                const int code = (p[3] - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
                if (!hex || code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r')
                    return nullptr;
                p += 4;
                continue;
            }
            default:
                return nullptr;
            }
        }
        return nullptr;
    }

    // Keys are short and mostly differ early: cheaper than a call to memcmp.
    static bool ascending(std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }

    // Past the bytes of a string that stand for themselves (most of a file),
    // sixteen at a time: to the next quote, backslash or control character.
    const char* plainRun(const char* p) const {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (m_end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0)
                return p + __builtin_ctz(unsigned(mask));
            p += 16;
        }
#endif
        while (p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++p;
        }
        return p;
    }

    const char* literal(const char* p, QByteArrayView word) {
        if (m_end - p < word.size() || QByteArrayView(p, word.size()) != word)
            return nullptr;
        return p + word.size();
    }

    // Short integers are written as they read; anything else is checked by
    // writing the number back the way Qt does (few distinct texts in a file).
    const char* number(const char* p) {
        const char* start = p;
        if (p != m_end && *p == '-')
            ++p;
        const char* digits = p;
        while (p != m_end && *p >= '0' && *p <= '9')
            ++p;
        const qsizetype count = p - digits;
        if (count == 0 || (count > 1 && *digits == '0'))
            return nullptr;
        bool plain = true;
        if (p != m_end && *p == '.') {
            plain = false;
            const char* fraction = ++p;
            while (p != m_end && *p >= '0' && *p <= '9')
                ++p;
            if (p == fraction)
                return nullptr;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            plain = false;
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            const char* exponent = p;
            while (p != m_end && *p >= '0' && *p <= '9')
                ++p;
            if (p == exponent)
                return nullptr;
        }
        const QByteArrayView text(start, p - start);
        if (plain && count <= 18 && text != "-0")
            return p;
        auto known = m_numbers.constFind(text.toByteArray());
        if (known == m_numbers.constEnd()) {
            const QByteArray wrapped = '[' + text.toByteArray() + ']';
            const bool same = QJsonDocument::fromJson(wrapped).toJson(QJsonDocument::Compact) == wrapped;
            known = m_numbers.insert(text.toByteArray(), same);
        }
        return *known ? p : nullptr;
    }

private:
    // The reader refuses deeper documents long before this.
    static constexpr int maxDepth = 2048;
    const char* m_begin;
    const char* m_end;
    QHash<QByteArray, bool> m_numbers;
};

// Past a "revisions" object, to the byte after it; the spans of each entry
// (`"ID":{…}`) go to `spans`, and `known` says whether it held only the
// arrays' history.
const char* historySpans(Scanner& scanner, const char* begin, const char* from, FileHistory::Spans& spans,
                         bool& known) {
    const auto& keys = PersistenceSnapshot::keys();
    known = true;
    using PerArray = std::array<QList<DataFileLayout::Span>, FileHistory::arrays>;
    const auto arrayMember = [&](PerArray* perArray, std::string_view key, const char* v) -> const char* {
        const auto slot = std::find_if(keys.cbegin(), keys.cend(), [&](const QString& k) {
            return k == QLatin1StringView(key.data(), qsizetype(key.size()));
        });
        if (slot == keys.cend() || *v != '{') {
            known = false;
            return scanner.value(v, 3);
        }
        QList<DataFileLayout::Span>& to = (*perArray)[size_t(slot - keys.cbegin())];
        return scanner.members(v, 3, [&](std::string_view id, const char* e) -> const char* {
            const char* end = scanner.value(e, 4);
            if (end) {
                const char* text = id.data() - 1;
                to.append({text - begin, end - text});
            }
            return end;
        });
    };
    return scanner.members(from, 1, [&](std::string_view key, const char* v) -> const char* {
        const bool records = key == "records";
        if ((!records && key != "removed") || *v != '{') {
            known = false;
            return scanner.value(v, 2);
        }
        PerArray* perArray = records ? &spans.records : &spans.removed;
        return scanner.members(v, 2, [&](std::string_view k, const char* a) { return arrayMember(perArray, k, a); });
    });
}

} // namespace

std::optional<DataFileLayout> DataFileLayout::scan(QByteArrayView bytes) {
    using Snapshot = PersistenceSnapshot;
    // The file's members in the order the writer puts them.
    static const Snapshot::Slot order[] = {
        Snapshot::agentProgressRecordsSlot, Snapshot::agentTaskLinksSlot, Snapshot::capturesSlot,
        Snapshot::contextRecordsSlot,       Snapshot::focusSessionsSlot,  Snapshot::goalsSlot,
        Snapshot::operationsSlot,           Snapshot::projectsSlot,       Snapshot::relationsSlot,
        Snapshot::reviewsSlot,
    };
    static const Snapshot::Slot after[] = {Snapshot::stagesSlot, Snapshot::tasksSlot};

    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    Scanner scanner(begin, end);
    DataFileLayout layout;
    const char* p = begin;
    const auto member = [&](QByteArrayView name) {
        if (p == end || *p != (p == begin ? '{' : ','))
            return false;
        ++p;
        if (end - p < name.size() + 3 || p[0] != '"' || QByteArrayView(p + 1, name.size()) != name ||
            p[name.size() + 1] != '"' || p[name.size() + 2] != ':')
            return false;
        p += name.size() + 3;
        return true;
    };
    const auto records = [&](Snapshot::Slot slot) {
        if (!member(Snapshot::key(slot).toLatin1()) || p == end || *p != '[')
            return false;
        p = scanner.array(p, 1, &layout.records[slot]);
        if (!p)
            return false;
        for (const Span& span : layout.records[slot])
            if (begin[span.offset] != '{')
                return false;
        return true;
    };
    for (const Snapshot::Slot slot : order)
        if (!records(slot))
            return std::nullopt;
    // The records' history, when the file keeps one, is read on its own.
    if (constexpr QByteArrayView head = ",\"revisions\":"; QByteArrayView(p, end).startsWith(head)) {
        const char* from = p + head.size();
        if (from == end || *from != '{')
            return std::nullopt;
        FileHistory::Spans spans;
        bool known = false;
        p = historySpans(scanner, begin, from, spans, known);
        if (!p)
            return std::nullopt;
        layout.revisions = Span{from - begin, p - from};
        if (known)
            layout.history = std::move(spans);
    }
    if (!member("schemaVersion"))
        return std::nullopt;
    const char* digits = p;
    p = scanner.number(p);
    if (!p)
        return std::nullopt;
    bool ok = false;
    layout.schemaVersion = QByteArrayView(digits, p - digits).toLongLong(&ok);
    // The readers refuse -2^63 (it may stand for a value below it): let them.
    if (!ok || layout.schemaVersion == std::numeric_limits<qint64>::min())
        return std::nullopt;
    for (const Snapshot::Slot slot : after)
        if (!records(slot))
            return std::nullopt;
    if (p == end || *p != '}' || p + 1 != end)
        return std::nullopt;
    return layout;
}
