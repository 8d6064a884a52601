#include "views/components/TextClamp.h"
#include "support/OutsideText.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace TextClamp {

Result lines(const QString& text, const QFont& font, qreal width, int maxLines) {
    Result result;
    if (text.isEmpty() || maxLines < 1)
        return result;
    width = qMax<qreal>(width, 1);
    // Line breaks in the record stay breaks; tabs and the like become spaces
    // so the layout never draws control pictures, and no direction control
    // reaches past its line. Only what the lines can show is laid out, so a
    // huge text costs no more than a short one.
    QString shown = OutsideText::lines(text, maxLines * OutsideText::lineCharacters);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        QString piece = shown.mid(spans[i].first, spans[i].second);
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        const bool last = i == maxLines - 1 && spans.size() > maxLines;
        if (last) {
            result.truncated = true;
            // Eliding the line plus a trailing ellipsis always ends in one.
            piece = metrics.elidedText(piece + QStringLiteral("…"), Qt::ElideRight, width);
        }
        result.lines << piece;
    }
    return result;
}

} // namespace TextClamp
