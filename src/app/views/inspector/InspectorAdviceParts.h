/*
 * Shows what is stuck or waiting and the first piece of advice, both filled from outside through
 * setItems() and setAdvice(). Each section keeps a copy of what it displays: the block's rows are
 * filled from that copy by index, and a press on the why-button passes the kept advice to the
 * callback given at construction. AdvicePopover wraps the evidence view in a window that deletes
 * itself on closing and reports its end once.
 */
#pragma once

// The inspector's stuck-or-waiting block and the advice card with its popover.
#include "views/inspector/InspectorWidgets.h"

namespace InspectorParts {

using namespace InspectorWidgets;

// One stuck or waiting item; rows take no clicks.
class BlockRow final : public QWidget {
public:
    explicit BlockRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_icon = new QLabel(this);
        // As wide as the pixmap set in setItem(), so the titles line up from row to row.
        m_icon->setFixedWidth(14);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 2);
        m_title = new LineClampedLabel(2, texts);
        m_title->setFont(ComponentStyle::font(TextStyle::callout, QFont::Medium));
        m_detail = new LineClampedLabel(2, texts);
        m_detail->setFont(AmbrelTheme::font(TextStyle::caption));
        m_detail->setTextColor(secondary());
        textLayout->addWidget(m_title);
        textLayout->addWidget(m_detail);
        layout->addWidget(texts, 1);
    }
    // Takes its icon from the same function as the home page; the alert flag gives the system red,
    // otherwise the icon has the secondary colour.
    void setItem(const WaitingPresentation& item) {
        const auto icon = HomePresenter::waitingIcon(item.isBlocked);
        m_icon->setPixmap(AmbrelIcons::pixmap(icon.symbol, icon.isAlert ? SystemColors::color(SystemColor::red) : secondary(),
                                              14, devicePixelRatioF()));
        m_title->setText(item.title);
        m_detail->setText(item.detail);
    }

private:
    QLabel* m_icon;
    LineClampedLabel* m_title;
    LineClampedLabel* m_detail;
};

class BlocksSection final : public QWidget {
public:
    explicit BlocksSection(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 9);
        layout->addWidget(divider(this));
        m_header = new AmbrelSectionHeader(L(QStringLiteral("卡住或等待回复")), 0, std::nullopt, {}, this);
        layout->addWidget(m_header);
        m_hint = secondaryLabel(
            L(QStringLiteral("把项目状态设为“已卡住”或“等待回复”，或记录正在等待谁回复，就会出现在这里。")),
            AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_hint);
        m_rows = new KeyedRowList([this](const QString&) { return new BlockRow(this); },
                                  [this](QWidget* row, const QString&, int index) {
                                      // The index counts along the keys from setItems(), which
                                      // follow the order of m_shown.
                                      static_cast<BlockRow*>(row)->setItem(m_shown.at(index));
                                  },
                                  this);
        m_rows->setSpacing(9);
        layout->addWidget(m_rows);
    }
    // The count covers all items, the rows only those visibleBlocks() returns: were that three of
    // five, the header would still say 5. m_shown is set before setKeys(), because filling a row
    // reads it.
    void setItems(const QList<WaitingPresentation>& items) {
        m_header->setCount(items.size());
        m_hint->setVisible(items.isEmpty());
        m_shown = visibleBlocks(items);
        QStringList keys;
        for (const WaitingPresentation& item : m_shown)
            keys.append(item.id.toString(QUuid::WithoutBraces));
        m_rows->setKeys(keys);
        m_rows->setVisible(!m_shown.isEmpty());
    }

private:
    AmbrelSectionHeader* m_header;
    QLabel* m_hint;
    KeyedRowList* m_rows;
    QList<WaitingPresentation> m_shown;
};

// Shows at most one piece of advice, the first in the list; the card and the line for no advice
// take turns.
class AdviceSection final : public QWidget {
public:
    AdviceSection(std::function<void(const AmbrelAdvice&)> onWhy, QWidget* parent)
        : QWidget(parent), m_onWhy(std::move(onWhy)) {
        auto* layout = column(this, 10);
        layout->addWidget(divider(this));
        layout->addWidget(new SymbolLabel(QStringLiteral("sparkles"), L(QStringLiteral("智能建议")),
                                          AmbrelTheme::font(TextStyle::headline),
                                          AmbrelTheme::color(AmbrelTheme::Color::accentText), this));
        m_none = secondaryLabel(L(QStringLiteral("目前没有新的智能建议。")), AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_none);

        // Has no parent until the AmbrelSurface below receives it as its content.
        auto* content = new QWidget;
        auto* cardLayout = column(content, 8);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        m_text = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), content);
        m_reason = secondaryLabel(QString(), AmbrelTheme::font(TextStyle::caption), content);
        m_why = new QPushButton(L(QStringLiteral("为什么这样建议")), content);
        m_why->setFlat(true);
        m_why->setCursor(Qt::PointingHandCursor);
        m_why->setFont(AmbrelTheme::font(TextStyle::callout));
        ButtonStyle::apply(m_why, ButtonStyle::Kind::link);
        m_why->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // The callback gets a reference into m_shown, so a receiver that needs the advice later
        // has to copy it, as presentAdvice() does.
        connect(m_why, &QPushButton::clicked, this, [this] {
            if (m_shown)
                m_onWhy(*m_shown);
        });
        cardLayout->addWidget(m_text);
        cardLayout->addWidget(m_reason);
        cardLayout->addWidget(m_why, 0, Qt::AlignLeft);
        m_card = new AmbrelSurface(content, this);
        layout->addWidget(m_card);
    }
    void setAdvice(const QList<AmbrelAdvice>& advice) {
        m_none->setVisible(advice.isEmpty());
        m_card->setVisible(!advice.isEmpty());
        if (advice.isEmpty()) {
            // Dropping the old advice also makes whyButton() return null and a click do nothing.
            m_shown.reset();
            return;
        }
        m_shown = advice.first();
        PlainText::setText(m_text, m_shown->text);
        PlainText::setText(m_reason, m_shown->reason);
    }
    QPushButton* whyButton() const { return m_shown ? m_why : nullptr; }

private:
    std::function<void(const AmbrelAdvice&)> m_onWhy;
    QLabel* m_none;
    AmbrelSurface* m_card;
    QLabel* m_text;
    QLabel* m_reason;
    QPushButton* m_why;
    std::optional<AmbrelAdvice> m_shown;
};

// The popover beside the column; closing it in any way tells the column.
class AdvicePopover final : public QFrame {
public:
    AdvicePopover(const AmbrelAdvice& advice, std::function<void()> onClosed, QWidget* parent)
        : QFrame(parent, Qt::Popup), m_onClosed(std::move(onClosed)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_content = new AdviceEvidenceView(advice, this);
        layout->addWidget(m_content);
    }
    // Covers a deletion without a hide before it, as when the column is destroyed; after a normal
    // close the callback is already used up.
    ~AdvicePopover() override { notifyClosed(); }

protected:
    // A plain hide(), not only a close(), has to end the popover: calling close() here brings
    // WA_DeleteOnClose into effect. The column is told first, while the popover still exists.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        notifyClosed();
        close();
    }

private:
    // The exchange empties m_onClosed before the call, so hiding, closing and deletion together
    // report once, even if the callback leads back here.
    void notifyClosed() {
        if (auto done = std::exchange(m_onClosed, {}))
            done();
    }
    std::function<void()> m_onClosed;
    AdviceEvidenceView* m_content;
};

} // namespace InspectorParts
