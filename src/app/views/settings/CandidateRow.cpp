/*
 * Lays out one candidate's widgets once and refills them whenever its data changes. The
 * constructor creates the widgets empty and finishes with update(), which sets texts, visibility,
 * tick and dimming, so a row can be refreshed without being rebuilt. A click travels the other
 * way: the box is put back, toggled() is emitted, and the tick changes only when the owner calls
 * update() with the new selection.
 */
#include "views/settings/CandidateRow.h"

#include "language/Localization.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/AccessibleRole.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/settings/AgentImportPresenter.h"
#include "views/components/LineClampedLabel.h"
#include "views/settings/CandidateRowPresenter.h"
#include "views/settings/StatusPill.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The pixmap is drawn for the parent's pixel density so it stays sharp on a scaled display;
// without a parent the ratio is 1.
QLabel* symbol(const QString& name, QWidget* parent, int size = 12) {
    auto* label = new QLabel(parent);
    label->setPixmap(AmbrelIcons::pixmap(name, AmbrelTheme::color(AmbrelTheme::Color::secondaryText), size,
                                         parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

void secondary(QWidget* widget, AmbrelTheme::TextStyle style) {
    widget->setFont(AmbrelTheme::font(style));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    widget->setPalette(palette);
}

// A fact with its symbol in front.
QWidget* fact(const QString& symbolName, QLabel*& text, QWidget* parent) {
    // Symbol and text share one widget, so a fact can be hidden as a whole. The text label is
    // handed back through the reference parameter, still empty, for update() to fill.
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(symbol(symbolName, widget));
    text = PlainText::label(QString(), widget);
    secondary(text, AmbrelTheme::TextStyle::caption);
    layout->addWidget(text);
    return widget;
}

} // namespace

CandidateRow::CandidateRow(const AgentTaskCandidate& candidate, bool alreadyImported, bool isSelected, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    m_tick = new QCheckBox(this);
    m_tick->setObjectName(QStringLiteral("candidateTick"));
    // The sheet owns the selection: a click only asks, the box follows the sheet.
    connect(m_tick, &QCheckBox::clicked, this, [this] {
        // Qt has already flipped the box when clicked arrives, so this flips it back. An unticked
        // box goes to ticked by the click, to unticked here, and to ticked again only if update()
        // is called with isSelected true. Signals are blocked so that listeners on the box see no
        // extra change.
        m_tick->blockSignals(true);
        m_tick->setChecked(!m_tick->isChecked());
        m_tick->blockSignals(false);
        emit toggled();
    });
    m_importedMark = symbol(QStringLiteral("checkmark.square"), this, 16);
    m_importedMark->setObjectName(QStringLiteral("importedMark"));
    PlainText::setToolTip(m_importedMark, L(QStringLiteral("已导入Ambrel")));
    auto* mark = new QVBoxLayout;
    mark->setContentsMargins(0, 0, 0, 0);
    // Tick and imported mark share this place; update() shows exactly one of them.
    mark->addWidget(m_tick);
    mark->addWidget(m_importedMark);
    mark->addStretch(1);
    row->addLayout(mark);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    // At most two lines of title and one of detail, each cut with "…" and
    // whole in its tool tip.
    m_title = new LineClampedLabel(2, this);
    m_title->setObjectName(QStringLiteral("candidateTitle"));
    QFont titleFont = AmbrelTheme::font(AmbrelTheme::TextStyle::body);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setWholeTextToolTip(true);
    column->addWidget(m_title);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(6);
    m_projectFact = fact(QStringLiteral("folder"), m_projectText, this);
    // Despite its name this is used: fact() stores the new label in it, and it becomes m_timeText
    // just below.
    QLabel* unused = nullptr;
    QWidget* timeFact = fact(QStringLiteral("clock"), unused, this);
    m_timeText = unused;
    m_timeText->setObjectName(QStringLiteral("candidateTime"));
    m_detail = new LineClampedLabel(1, this);
    m_detail->setObjectName(QStringLiteral("candidateDetail"));
    secondary(m_detail, AmbrelTheme::TextStyle::caption);
    // Ignored keeps a long detail from widening the row: the label gets the width the other facts
    // leave. A fresh QSizePolicy has height-for-width off, so it is turned on again here.
    QSizePolicy detailPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detailPolicy.setHeightForWidth(true);
    m_detail->setSizePolicy(detailPolicy);
    facts->addWidget(m_projectFact);
    facts->addWidget(timeFact);
    facts->addWidget(m_detail, 1);
    column->addLayout(facts);

    // A widget rather than a bare layout, so that bar and percentage can be hidden with one call.
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("candidateProgress"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    m_progressLabel = PlainText::label(QString(), m_progressRow);
    secondary(m_progressLabel, AmbrelTheme::TextStyle::caption);
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_progressLabel);
    column->addWidget(m_progressRow);
    row->addLayout(column, 1);

    // Aligned to the top, the pill keeps its own height instead of stretching with a two-line
    // title.
    m_pill = new StatusPill(candidate.status, this);
    row->addWidget(m_pill, 0, Qt::AlignTop);

    // Comes last because update() touches nearly every widget made above. This overload hides
    // QWidget::update() inside the class, so a plain repaint request has to be written
    // QWidget::update().
    update(candidate, alreadyImported, isSelected);
}

void CandidateRow::update(const AgentTaskCandidate& candidate, bool alreadyImported, bool isSelected) {
    m_alreadyImported = alreadyImported;
    m_tick->setVisible(!alreadyImported);
    // This does not loop back to the owner: the row listens to clicked, which setChecked() does
    // not emit.
    m_tick->setChecked(isSelected);
    m_importedMark->setVisible(alreadyImported);
    m_title->setText(candidate.title);

    // A missing name and an empty one are treated alike, so no folder symbol stands without text.
    // The same goes for the detail below.
    const bool hasProject = candidate.projectName && !candidate.projectName->isEmpty();
    m_projectFact->setVisible(hasProject);
    PlainText::setText(m_projectText, hasProject ? *candidate.projectName : QString());
    PlainText::setText(m_timeText, CandidateRowPresenter::relativeTime(candidate.updatedAt));
    const bool hasDetail = candidate.detail && !candidate.detail->isEmpty();
    m_detail->setVisible(hasDetail);
    // One line: the first line of the detail, cut where the row ends.
    const QString detail = hasDetail ? candidate.detail->section(QLatin1Char('\n'), 0, 0) : QString();
    m_detail->setText(detail);
    // The tool tip holds the full detail, including lines the label leaves out: for "A\nB" the
    // label gets "A" and the tool tip both.
    PlainText::setToolTip(m_detail, hasDetail ? *candidate.detail : QString());

    // Without a value the whole line is hidden, and the bar keeps its old number unseen until the
    // next value arrives.
    const std::optional<int> progress = CandidateRowPresenter::progress(candidate);
    m_progressRow->setVisible(progress.has_value());
    if (progress) {
        m_progress->setValue(*progress);
        PlainText::setText(m_progressLabel, CandidateRowPresenter::progressLabel(*progress));
    }
    m_pill->setStatus(candidate.status);
    // The box sits beside the task's text: a screen reader hears which task it ticks.
    AccessibleRole::setName(m_tick, spokenParts({candidate.title, AgentImportPresenter::agentDisplayName(candidate.agent),
                                                 CandidateRowPresenter::statusLabel(candidate.status)}));

    if (alreadyImported) {
        // An effect already in place is reused when an imported row is updated again. The cast
        // gives null when there is none, and a new one is then created.
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!dim) {
            dim = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(dim);
        }
        dim->setOpacity(0.55);
    } else if (graphicsEffect()) {
        // Passing null removes the effect and deletes it, so a row that is no longer imported
        // returns to full opacity.
        setGraphicsEffect(nullptr);
    }
}
