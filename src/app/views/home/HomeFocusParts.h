/*
 * Builds the top of the overview: a header with date, subtitle, status and inbox button, and a
 * card that shows either the item to do first or an empty message. Widgets are created once in the
 * constructors and start without their changing texts; the set() methods fill them in again from
 * the store or from a FocusPresentation. FocusCard passes its value straight to FocusContent,
 * which switches between its two blocks and paints the wash behind the filled one. Wording that
 * depends on state comes from HomePresenter, so these classes mostly arrange and show.
 */
#pragma once

// The overview's date header and focus card.
#include "views/capture/CaptureReviewList.h"
#include "views/home/HomeWidgets.h"
#include "support/AccessibleRole.h"

namespace HomeParts {

using namespace HomeWidgets;

class Header final : public QWidget {
public:
    // Builds the widgets and wires the button, but reads nothing from the store; the labels stay
    // empty until set() runs.
    Header(AmbrelStore& store, QWidget* parent) : QWidget(parent) {
        // No alignment on the row itself: an aligned layout keeps the height
        // of its preferred width, and a narrow page wraps the date and
        // subtitle onto more lines than that.
        auto* layout = row(this, 16);
        auto* lines = new QWidget(this);
        auto* linesLayout = column(lines, 5);
        m_date = textLabel(QString(), ComponentStyle::title2(), lines);
        m_date->setObjectName(QStringLiteral("homeDate"));
        m_subtitle = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), lines, secondary());
        m_status = new SymbolLabel(QStringLiteral("shield.lefthalf.filled"), QString(), AmbrelTheme::font(TextStyle::caption),
                                   secondary(), lines, 1);
        linesLayout->addWidget(m_date);
        linesLayout->addWidget(m_subtitle);
        linesLayout->addWidget(m_status);
        // The stretch of 1 gives the text lines the spare width, which keeps the button at the far
        // edge. Aligning this item to the top, and not the whole row, lets the text wrap to its
        // full height.
        layout->addWidget(lines, 1, Qt::AlignTop);
        layout->addSpacing(8);
        m_inbox = new QToolButton(this);
        m_inbox->setObjectName(QStringLiteral("homeInboxButton"));
        m_inbox->setAutoRaise(true);
        m_inbox->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_inbox->setFont(AmbrelTheme::font(TextStyle::caption));
        m_inbox->setIcon(AmbrelIcons::icon(QStringLiteral("tray"), AmbrelTheme::color(AmbrelTheme::Color::primaryText)));
        m_inbox->setIconSize(QSize(13, 13));
        PlainText::setToolTip(m_inbox, L(QStringLiteral("打开收件箱")));
        AccessibleRole::setDescription(m_inbox, L(QStringLiteral("查看还没有确认放到哪里的记录")));
        // The click handler holds a guarded pointer, so a click after the store is gone does
        // nothing.
        QPointer<AmbrelStore> guarded(&store);
        connect(m_inbox, &QToolButton::clicked, this, [this, guarded] {
            if (!guarded)
                return;
            // The section is switched before the focus request, since the row to focus belongs to
            // the page being opened.
            guarded->selectSection(AmbrelSection::inbox);
            // As the inbox line does: the first capture, not where the
            // hidden button's focus happens to fall.
            CaptureReviewList::focusFirstRowLater(window());
        });
        layout->addWidget(m_inbox, 0, Qt::AlignTop);
    }

    void set(const AmbrelStore& store) {
        // The date is taken whenever the page is drawn from the store, from the
        // same clock that decides which tasks are today's.
        PlainText::setText(m_date, ambrelDayTitle(store.now()));
        // Having no projects changes the subtitle into a prompt to create one.
        PlainText::setText(m_subtitle, HomePresenter::subtitle(!store.projects().isEmpty()));
        const auto status = store.headerStatusLabel();
        // An absent status hides the label and also clears its text, so no earlier status lingers
        // in it.
        m_status->setVisible(status.has_value());
        m_status->setText(status.value_or(QString()));
        m_inbox->setText(HomePresenter::inboxButtonTitle(store.unresolvedCaptureCount()));
        // The spoken name is copied from the button's text, so this must come after setText or a
        // screen reader would hear the previous count.
        AccessibleRole::setName(m_inbox, m_inbox->text());
    }

private:
    QLabel* m_date;
    QLabel* m_subtitle;
    SymbolLabel* m_status;
    QToolButton* m_inbox;
};

// A fact of the focus card: an icon, a caption and a value that wraps fully.
class FocusFact final : public QWidget {
public:
    // The icon and caption are fixed for the widget's life; the value starts empty and is filled
    // by setValue.
    FocusFact(const QString& icon, const QString& label, QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 9);
        auto* iconLabel = symbol(icon, secondary(), 14, this);
        // A fixed width lines up the captions of stacked facts even when their icons differ in
        // width.
        iconLabel->setFixedWidth(16);
        iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(iconLabel, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 2);
        textLayout->addWidget(textLabel(label, AmbrelTheme::font(TextStyle::caption), texts, secondary()));
        m_value = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), texts);
        textLayout->addWidget(m_value);
        layout->addWidget(texts, 1);
    }
    void setValue(const QString& value) { PlainText::setText(m_value, value); }
    QString value() const { return m_value->text(); }

private:
    QLabel* m_value;
};

// The card's content; draws the accent wash behind a filled card.
class FocusContent final : public QWidget {
public:
    // Builds the filled and the empty block together in one column. set() later shows one and
    // hides the other, so switching costs no rebuilding and the hidden block takes up no room.
    explicit FocusContent(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 0);
        m_filled = new QWidget(this);
        auto* filledLayout = column(m_filled, 13);
        filledLayout->setContentsMargins(20, 20, 20, 20);
        auto* headline = new QWidget(m_filled);
        auto* headlineLayout = row(headline, 12);
        headlineLayout->addWidget(symbol(QStringLiteral("bolt.fill"), tint(), 20, headline), 0, Qt::AlignTop);
        auto* titles = new QWidget(headline);
        auto* titlesLayout = column(titles, 4);
        m_eyebrow = textLabel(QString(), ComponentStyle::font(TextStyle::caption, QFont::DemiBold), titles, linkText());
        m_title = clampedLabel(2, ComponentStyle::title2(), titles);
        titlesLayout->addWidget(m_eyebrow);
        titlesLayout->addWidget(m_title);
        // The titles take the spare width, which pushes the badge to the right end of the
        // headline.
        headlineLayout->addWidget(titles, 1);
        headlineLayout->addSpacing(12);
        m_badge = new SymbolLabel(QStringLiteral("timer"), L(QStringLiteral("正在进行")),
                                  ComponentStyle::font(TextStyle::caption, QFont::Medium), secondary(), headline);
        headlineLayout->addWidget(m_badge, 0, Qt::AlignTop);
        filledLayout->addWidget(headline);
        filledLayout->addWidget(divider(m_filled));
        m_reason = new FocusFact(QStringLiteral("lightbulb"), L(QStringLiteral("为什么先做")), m_filled);
        m_next = new FocusFact(QStringLiteral("arrow.right"), L(QStringLiteral("下一步")), m_filled);
        // The two facts stand 24 apart in a row and 12 apart when stacked. On a narrow card
        // FirstFitPair stacks them by itself, so nothing here has to react to a resize.
        m_facts = new FirstFitPair(m_reason, m_next, 24, 12, m_filled);
        filledLayout->addWidget(m_facts);
        layout->addWidget(m_filled);

        m_empty = new QWidget(this);
        auto* emptyLayout = column(m_empty, 10);
        emptyLayout->setContentsMargins(16, 16, 16, 16);
        emptyLayout->addWidget(new SymbolLabel(QStringLiteral("bolt"), L(QStringLiteral("还没有选定先做的事")),
                                               AmbrelTheme::font(TextStyle::headline),
                                               AmbrelTheme::color(AmbrelTheme::Color::primaryText), m_empty));
        emptyLayout->addWidget(textLabel(L(QStringLiteral("建立一个项目，或用下方的快速记录写下当前最重要的事。")),
                                         AmbrelTheme::font(TextStyle::callout), m_empty, secondary()));
        layout->addWidget(m_empty);
    }

    // Exactly one of the two blocks is left showing. Without a focus the method stops there, so
    // the filled block keeps its earlier texts while hidden and title() still returns the last
    // title; ask isFilled() first.
    void set(const std::optional<FocusPresentation>& focus) {
        m_filled->setVisible(focus.has_value());
        m_empty->setVisible(!focus.has_value());
        if (!focus)
            return;
        PlainText::setText(m_eyebrow, HomePresenter::focusEyebrow(focus->isActive));
        m_title->setText(focus->title);
        // The badge follows the same flag as the eyebrow: an active item reads 正在做 and carries the
        // badge, a suggested one reads 建议先做 without it.
        m_badge->setVisible(focus->isActive);
        m_reason->setValue(focus->reason);
        m_next->setValue(focus->nextAction);
        // The wash is painted by this widget and not by its children, so it asks for its own
        // repaint.
        update();
    }
    // Tests isHidden and not isVisible, so the answer is right even while the page around the card
    // is not on screen.
    bool isFilled() const { return !m_filled->isHidden(); }
    QString title() const { return m_title->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The empty state gets no wash.
        if (!isFilled())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor from = tint();
        // The wash runs from 13 percent of the tint at the top left to nothing at the bottom
        // right. The end colour is the same tint at zero alpha, so the hue stays the same while it
        // fades.
        from.setAlphaF(0.13);
        QColor to = tint();
        to.setAlphaF(0);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, gradient);
    }

private:
    QWidget* m_filled;
    QLabel* m_eyebrow;
    LineClampedLabel* m_title;
    SymbolLabel* m_badge;
    FocusFact* m_reason;
    FocusFact* m_next;
    FirstFitPair* m_facts;
    QWidget* m_empty;
};

// Wraps FocusContent in an AmbrelSurface and keeps a pointer to the content only to pass new
// values on.
class FocusCard final : public QWidget {
public:
    explicit FocusCard(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 0);
        // Created without a parent because it is handed to the surface on the next line.
        m_content = new FocusContent(nullptr);
        layout->addWidget(new AmbrelSurface(m_content, this));
    }
    void set(const std::optional<FocusPresentation>& focus) { m_content->set(focus); }

private:
    FocusContent* m_content;
};

} // namespace HomeParts
