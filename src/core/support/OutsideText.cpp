/*
 * Prepares strings from outside for display or for the log. Display text is cut to a number of
 * characters, has its controls cleaned out, gets the ellipsis if it was cut, and is isolated if
 * right-to-left text remains. Cutting comes first so the later stages scan a short head; isolating
 * comes last so that cleaning cannot strip the marks it adds. The log path shares the cut but
 * writes controls as escapes, and `plain` runs the cleaning alone.
 */
#include "support/OutsideText.h"
#include "support/OutsideTextPlain.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace OutsideText {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Embeddings, overrides and isolates: they only ever act on their neighbours.
bool isDirectionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// At most `maxCharacters` user-perceived characters, and whether it was cut.
// Only the start of the text is looked at, however long the text is.
QString cut(const QString& text, int maxCharacters, bool* wasCut) {
    *wasCut = false;
    if (text.size() <= maxCharacters)
        return text;
    // A character is rarely more than a few code units; a run of combining
    // marks longer than that is cut inside the run.
    const QString head = text.left(qsizetype(maxCharacters) * 4 + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    for (int count = 0; count < maxCharacters && end < head.size(); ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    // Text can have more code units than `maxCharacters` and still fit: five emoji of two units
    // each, with a limit of 5, give end = 10, the full size, and come back uncut.
    if (end >= text.size())
        return text;
    *wasCut = true;
    return text.left(end);
}

QString cleaned(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (isDirectionControl(u))
            continue;
        if (keepLineBreaks && (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029)) {
            // The \n of a \r\n pair gives the break, so the pair counts once, while a lone \r
            // still becomes \n. Without `keepLineBreaks` the pair becomes two spaces.
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                continue;
            out.append(u'\n');
        } else if (isControl(u)) {
            out.append(u' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

bool holdsRightToLeft(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // Some right-to-left scripts lie outside the 16-bit range, so a surrogate pair is joined
        // before its direction is looked up.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Needs text that `cleaned` has been through: a leftover pop mark would close the isolate early
// and let the rest act on its surroundings.
QString isolated(const QString& text) {
    if (!holdsRightToLeft(text))
        return text;
    return QChar(firstStrongIsolate) + text + QChar(popDirectionalIsolate);
}

} // namespace

QString plain(const QString& text, bool keepLineBreaks) {
    return cleaned(text, keepLineBreaks);
}

QString line(const QString& text, int maxCharacters) {
    bool wasCut = false;
    QString shown = cleaned(cut(text, maxCharacters, &wasCut), false);
    if (wasCut)
        shown += u'…';
    return isolated(shown);
}

QString lines(const QString& text, int maxCharacters) {
    bool wasCut = false;
    // Split before isolating, since an isolate does not reach past a paragraph break. Even empty
    // text gives one part, so last() below is valid.
    QStringList parts = cleaned(cut(text, maxCharacters, &wasCut), true).split(u'\n');
    if (wasCut)
        parts.last() += u'…';
    for (QString& part : parts)
        part = isolated(part);
    return parts.join(u'\n');
}

// The backslash is escaped too, so a typed \n cannot pass for a real line break. The limit counts
// characters before escaping, so the result can be longer: 0x1B counts as one and takes four as
// \x1B.
QString forLog(const QString& text, int maxCharacters) {
    bool wasCut = false;
    const QString head = cut(text, maxCharacters, &wasCut);
    QString out;
    out.reserve(head.size());
    for (const QChar c : head) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else if (isDirectionControl(u) || u == 0x200E || u == 0x200F || u == 0x061C || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u{") + QString::number(u, 16).toUpper().rightJustified(4, u'0') + u'}';
        else
            out += c;
    }
    if (wasCut)
        out += u'…';
    return out;
}

} // namespace OutsideText
