#include "support/PlainText.h"
#include "support/AccessibleRole.h"

#include <QEvent>
#include <QVarLengthArray>
#include <QVariant>

namespace {

// One layout pass asks a wrapped label its height many times: each layout
// around it, and each page of a stack, asks again, and QLabel shapes its
// text anew every time (with Chinese text and its fallback fonts, the
// larger part of a pass). The heights are kept for a few widths while
// everything they follow is unchanged.
class KeptHeightLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        Key key{text(), font(), wordWrap(), margin(), indent(), alignment(), textInteractionFlags(),
                contentsMargins()};
        if (!(key == m_key)) {
            m_key = std::move(key);
            m_heights.clear();
        }
        for (const auto& [keptWidth, height] : m_heights)
            if (keptWidth == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        // A resize by drag asks many widths once each.
        if (m_heights.size() == kept)
            m_heights.clear();
        m_heights.append({width, height});
        return height;
    }

protected:
    bool event(QEvent* event) override {
        // Metrics can change with the screen or style while the font stays.
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::PolishRequest:
        case QEvent::Polish:
            m_heights.clear();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    static constexpr qsizetype kept = 4;
    struct Key {
        QString text;
        QFont font;
        bool wrap = false;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        Qt::TextInteractionFlags interaction;
        QMargins contents;
        bool operator==(const Key&) const = default;
    };
    mutable Key m_key;
    mutable QVarLengthArray<std::pair<int, int>, kept> m_heights;
};

} // namespace

namespace PlainText {

QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new KeptHeightLabel(parent);
    setText(result, text);
    return result;
}

void setText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
}

QString toolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Tool tips guess their format; an escaped text inside <qt> is always
    // rich text whose markup is only ours.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

void setToolTip(QWidget* widget, const QString& text) {
    AccessibleRole::setToolTipDescription(widget, text);
    widget->setToolTip(toolTip(text));
}

} // namespace PlainText
