/*
 * Holds the composer's rules as plain functions of their arguments, without a widget or a store.
 * Counter, limit and submit guard share one character count, so they agree on where the limit
 * lies. The status line is chosen by priority, and a separate step cuts it to the room it has.
 */
#include "views/composer/CaptureComposerPresenter.h"

#include <QFontMetrics>
#include <QTextLayout>

#include "language/Localization.h"
#include "support/AmbrelTheme.h"
#include "support/Text.h"

namespace CaptureComposerPresenter {

int characterCount(const QString& text) { return int(Text::graphemeCount(text)); }

// A text of exactly 4000 characters passes and one of 4001 does not; text that is only blank is
// refused whatever its length.
bool canSubmit(const QString& text) { return !Text::isBlank(text) && characterCount(text) <= characterLimit; }

QString counterText(const QString& text) {
    return QString::number(characterCount(text)) + QStringLiteral(" / ") + QString::number(characterLimit);
}

bool isOverLimit(const QString& text) { return characterCount(text) > characterLimit; }

// The first case that applies wins, so the order is the priority: the limit, an unwritable folder,
// the capture's activity, memory mode, then the resting hint.
Status status(const QString& text, const std::optional<QString>& activityLabel, bool runsInMemory,
              bool folderUnwritable, bool capturesHeldInMemory) {
    if (isOverLimit(text))
        return {L(QStringLiteral("已超过 4000 字，请缩短后再整理。")), true, 1, true};
    // Above the last capture's word, which may be an earlier "saved".
    if (folderUnwritable && capturesHeldInMemory)
        return {L(QStringLiteral("数据文件夹无法写入：已收下的记录在收集箱中，只保存在内存中；新的记录会留在输入框中。")),
                true, 2, true};
    if (folderUnwritable)
        return {L(QStringLiteral("数据文件夹无法写入：记录暂时无法保存，会留在输入框中。")), true, 2, true};
    if (activityLabel)
        return {*activityLabel, false, 2, true};
    // Nothing is saved in memory mode: the hint must not promise it.
    if (runsInMemory)
        return {L(QStringLiteral("内存模式：记录不会写入磁盘，退出后会丢失。")), true, 2};
    return {L(QStringLiteral("先安全保存，AI 整理结果会等你确认。")), false, 1};
}

QString fittedStatus(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || lines < 1 || text.isEmpty())
        return text;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool overflows = false;
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line more than allowed is laid out to prove the overflow. With lines = 2, the third
        // line has i == 2 and stops the loop, while lastStart still marks the second line.
        if (i == lines) {
            overflows = true;
            break;
        }
        lastStart = line.textStart();
    }
    layout.endLayout();
    if (!overflows)
        return text;
    // All the text from the last allowed line onward is elided as one line, so the cut falls at
    // the full width and not at the wrap.
    const QString last = QFontMetrics(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
    return text.left(lastStart) + last;
}

QColor background(bool compact, bool reduceTransparency) {
    // Compact gives the control background at 0.24 alpha, the full form the card material, and
    // reduced transparency the control background unthinned in both.
    QColor fill = AmbrelTheme::color(reduceTransparency || compact ? AmbrelTheme::Color::controlBackground
                                                                   : AmbrelTheme::Color::cardMaterial);
    if (compact && !reduceTransparency)
        fill.setAlphaF(0.24f);
    return fill;
}

} // namespace CaptureComposerPresenter
