#include "app/MemoryModeNotice.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"

#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

namespace {

// How long the pointer rests over a window before a strip may move what is
// under it, and the longest a change waits for that.
constexpr int pointerRestMs = 400;
constexpr int longestWaitMs = 10000;

// Where the pointer last moved and which buttons are down, over the whole
// application: a window gets every move, tracked or not.
class PointerWatch final : public QObject {
public:
    static PointerWatch* shared() {
        static QPointer<PointerWatch> watch;
        if (!watch && qApp) {
            watch = new PointerWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }

    // Whether moving what is under the pointer in `window` now could move
    // a control away from a click being made.
    bool holds(const QWidget* window) const {
        if (m_buttons != Qt::NoButton)
            return true;
        const QWindow* handle = window ? window->windowHandle() : nullptr;
        return handle && m_window == handle && m_moved.isValid() && m_moved.elapsed() < pointerRestMs;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove: moved(watched); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            m_buttons = static_cast<QMouseEvent*>(event)->buttons();
            break;
        default: break;
        }
        return false;
    }

private:
    using QObject::QObject;

    // A move reaches the window, and a widget that tracks the mouse.
    void moved(QObject* receiver) {
        QWindow* window = qobject_cast<QWindow*>(receiver);
        if (!window && receiver->isWidgetType())
            window = static_cast<QWidget*>(receiver)->window()->windowHandle();
        if (!window)
            return;
        m_window = window;
        m_moved.start();
    }

    Qt::MouseButtons m_buttons = Qt::NoButton;
    QPointer<QWindow> m_window;
    QElapsedTimer m_moved;
};

// The notice last given to a screen reader, in whichever window: both
// windows show the same notice, and a window rebuilt shows it anew.
QString& lastSpoken() {
    static QString text;
    return text;
}

// `text` in at most two lines of `width`, the second cut with "…".
QString inTwoLines(const QString& text, const QFont& font, int width) {
    if (width <= 0)
        return text;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    if (rest >= text.size())
        return text;
    return text.left(rest) + QLatin1Char('\n') + metrics.elidedText(text.mid(rest), Qt::ElideRight, width);
}

} // namespace

MemoryModeNotice::MemoryModeNotice(QWidget* parent, Fit fit) : QWidget(parent), m_fit(fit) {
    setObjectName(QStringLiteral("memoryModeNotice"));
    PointerWatch::shared();
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(16, 8, 12, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(AmbrelIcons::pixmap(QStringLiteral("exclamationmark.triangle"),
                                        AmbrelTheme::color(AmbrelTheme::Color::warning), 16, devicePixelRatioF()));
    layout->addWidget(icon);
    m_text = PlainText::label(QString(), this);
    m_text->setObjectName(QStringLiteral("memoryModeText"));
    m_text->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    if (m_fit == Fit::wrap) {
        m_text->setWordWrap(true);
    } else {
        // The window's width decides, never the text's.
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 2);
    }
    layout->addWidget(m_text, 1);
    m_details = new QPushButton(L(QStringLiteral("详情…")), this);
    m_details->setObjectName(QStringLiteral("memoryModeDetails"));
    layout->addWidget(m_details);
    connect(m_details, &QPushButton::clicked, this, &MemoryModeNotice::detailsRequested);
    setText(L(QStringLiteral("内存模式：数据文件无法使用，本次的更改退出后会丢失。")));
}

void MemoryModeNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = AmbrelTheme::color(AmbrelTheme::Color::warning);
    fill.setAlphaF(0.16f);
    painter.fillRect(rect(), AmbrelTheme::composited(fill, AmbrelTheme::color(AmbrelTheme::Color::windowBackground)));
    QColor line = AmbrelTheme::color(AmbrelTheme::Color::warning);
    line.setAlphaF(0.5f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void MemoryModeNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_fit == Fit::twoLines)
        QTimer::singleShot(0, this, &MemoryModeNotice::fitText);
}

void MemoryModeNotice::setText(const QString& text) {
    m_wholeText = text;
    fitText();
    AccessibleRole::setName(this, text);
    AccessibleRole::setName(m_text, text);
    // The button is what the keyboard reaches: it carries the whole notice.
    AccessibleRole::setDescription(m_details, text);
}

void MemoryModeNotice::fitText() {
    const QString shown =
        m_fit == Fit::wrap ? m_wholeText : inTwoLines(m_wholeText, m_text->font(), m_text->contentsRect().width());
    if (m_text->text() != shown)
        PlainText::setText(m_text, shown);
    PlainText::setToolTip(m_text, shown == m_wholeText ? QString() : m_wholeText);
}

MemoryModeNotice* MemoryModeNotice::forDataFolder(AmbrelStore& store, QWidget* parent, Fit fit) {
    auto* notice = new MemoryModeNotice(parent, fit);
    notice->setObjectName(QStringLiteral("dataFolderNotice"));
    notice->hide();
    connect(notice, &MemoryModeNotice::detailsRequested, &store,
            [&store] { store.setErrorMessage(store.dataFolderExplanation()); });
    notice->m_deleteCopy = new QPushButton(L(QStringLiteral("删除副本")), notice);
    notice->m_deleteCopy->setObjectName(QStringLiteral("dataFileCopyDelete"));
    notice->m_deleteCopy->hide();
    static_cast<QHBoxLayout*>(notice->layout())->insertWidget(notice->layout()->indexOf(notice->m_details),
                                                               notice->m_deleteCopy);
    connect(notice->m_deleteCopy, &QPushButton::clicked, &store, [&store] { store.deleteDataFileConflictCopy(); });
    // The data file went back in time: this machine's version taken back
    // in, or let go.
    notice->m_takeBack = new QPushButton(L(QStringLiteral("取回更改")), notice);
    notice->m_takeBack->setObjectName(QStringLiteral("olderFileTakeBack"));
    notice->m_keepOlder = new QPushButton(L(QStringLiteral("保留旧文件")), notice);
    notice->m_keepOlder->setObjectName(QStringLiteral("olderFileKeep"));
    for (QPushButton* button : {notice->m_takeBack, notice->m_keepOlder}) {
        button->hide();
        static_cast<QHBoxLayout*>(notice->layout())->insertWidget(notice->layout()->indexOf(notice->m_details), button);
    }
    connect(notice->m_takeBack, &QPushButton::clicked, &store, [&store] { store.takeBackOlderFileOffer(); });
    connect(notice->m_keepOlder, &QPushButton::clicked, &store, [&store] { store.keepOlderFile(); });
    connect(&store, &AmbrelStore::dataFolderProblemChanged, notice,
            [notice, &store] { notice->showDataFolderNotice(store); });
    // Built again in a window on screen (a new language): the notice was
    // heard already.
    const std::optional<QString> text = store.dataFolderNotice();
    if (text && parent && parent->window()->isVisible())
        lastSpoken() = *text;
    notice->showButtons(store);
    notice->present(text);
    return notice;
}

void MemoryModeNotice::showDataFolderNotice(const AmbrelStore& store) {
    showButtons(store);
    present(store.dataFolderNotice());
}

void MemoryModeNotice::showButtons(const AmbrelStore& store) {
    if (!m_deleteCopy)
        return;
    const bool older = !store.dataFolderProblem() && store.hasOlderFileOffer();
    m_deleteCopy->setVisible(!older && !store.dataFolderProblem() && store.canDeleteDataFileConflictCopy());
    m_takeBack->setVisible(older);
    m_keepOlder->setVisible(older);
}

void MemoryModeNotice::present(const std::optional<QString>& text) {
    if (!m_pending && text.has_value() == !isHidden() && (!text || *text == m_wholeText))
        return;
    const bool waiting = m_pending.has_value();
    m_pending = text;
    if (!m_wait) {
        m_wait = new QTimer(this);
        m_wait->setSingleShot(true);
        connect(m_wait, &QTimer::timeout, this, &MemoryModeNotice::apply);
    }
    if (!waiting)
        m_waitingSince.start();
    apply();
}

bool MemoryModeNotice::isWaiting() const { return m_pending.has_value(); }

void MemoryModeNotice::apply() {
    if (!m_pending)
        return;
    const std::optional<QString> text = *m_pending;
    // Only a window on screen has anything to move under the pointer.
    const bool moves = window()->isVisible() && (text.has_value() == isHidden() || (text && heightChangesWith(*text)));
    if (moves && m_waitingSince.elapsed() < longestWaitMs && PointerWatch::shared() && PointerWatch::shared()->holds(window())) {
        m_wait->start(50);
        return;
    }
    m_pending.reset();
    m_speaks = true;
    if (!text) {
        hide();
        lastSpoken().clear();
        return;
    }
    setText(*text);
    show();
    speakWhenHeard();
}

// Whether showing `text` in place of the current one changes the strip's height.
bool MemoryModeNotice::heightChangesWith(const QString& text) const {
    if (text == m_wholeText)
        return false;
    const int width = m_text->contentsRect().width();
    if (width <= 0)
        return true;
    const auto lines = [&](const QString& shown) {
        const QRect bounds = m_text->fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, shown);
        const int count = bounds.height() / std::max(1, m_text->fontMetrics().lineSpacing());
        return m_fit == Fit::twoLines ? std::min(count, 2) : count;
    };
    return lines(text) != lines(m_wholeText);
}

void MemoryModeNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window that holds a notice has just come on screen.
    speakWhenHeard();
}

// Spoken in the window the user is in, after what its activation says (the
// window, then its focus), once per text.
void MemoryModeNotice::speakWhenHeard() {
    // The memory-mode strip is said by its alert.
    if (!m_speaks || isHidden() || !window()->isVisible() || m_wholeText.isEmpty() || m_wholeText == lastSpoken())
        return;
    QWidget* shown = window();
    if (!shown->isActiveWindow()) {
        if (m_awaitedWindow != shown) {
            m_awaitedWindow = shown;
            shown->installEventFilter(this);
        }
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (isHidden() || !window()->isActiveWindow() || m_wholeText == lastSpoken())
            return;
        lastSpoken() = m_wholeText;
        AccessibleRole::announce(this, m_wholeText);
    });
}

bool MemoryModeNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_awaitedWindow && event->type() == QEvent::WindowActivate) {
        m_awaitedWindow->removeEventFilter(this);
        m_awaitedWindow = nullptr;
        speakWhenHeard();
    }
    return QWidget::eventFilter(watched, event);
}
