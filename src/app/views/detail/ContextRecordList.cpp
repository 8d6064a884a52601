/*
 * Shows context records as pressable rows that are built on demand and share a single Tab stop.
 * setRecords sorts the records into m_records and hands their keys to the page, whose two
 * callbacks build a row for a key and fill it from m_records. m_tabKey names the row Tab should
 * land on: setRecords keeps it among the present keys, the event filter moves it to the row that
 * gains focus, and placeTabStop turns it into focus policies on the built rows. Pressing a row, or
 * choosing its menu's action, selects the record in the store.
 */
#include "views/detail/ContextRecordList.h"
#include "language/Localization.h"
#include "support/AccessibleRole.h"

#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/Ids.h"
#include "support/PlainText.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/ComponentStyle.h"
#include "views/components/LineClampedLabel.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/PressableRow.h"

#include <QHBoxLayout>
#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Dynamic property holding a row's key, so that eventFilter can tell which record a watched object
// stands for.
const char* const keyProperty = "ambrelRecordKey";

class RecordRow final : public PressableRow {
public:
    explicit RecordRow(QWidget* parent) : PressableRow(parent) {
        setObjectName(QStringLiteral("recordRow"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4 + 4, 8, 4 + 4);
        layout->setSpacing(10);
        m_icon = new QLabel(this);
        m_icon->setFixedWidth(18);
        m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_title = new LineClampedLabel(2, this);
        m_title->setObjectName(QStringLiteral("recordTitle"));
        m_title->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::body, QFont::Medium));
        m_title->setWholeTextToolTip(true);
        texts->addWidget(m_title);
        m_detail = new LineClampedLabel(2, this);
        m_detail->setObjectName(QStringLiteral("recordDetail"));
        m_detail->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        m_detail->setTextColor(ComponentStyle::secondary());
        m_detail->setWholeTextToolTip(true);
        texts->addWidget(m_detail);
        m_meta = PlainText::label(QString(), this);
        m_meta->setObjectName(QStringLiteral("recordMeta"));
        m_meta->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        ComponentStyle::setTextColor(m_meta, ComponentStyle::secondary());
        texts->addWidget(m_meta);
        layout->addLayout(texts, 1);
    }
    void set(const AmbrelContextRecord& record, const QDateTime& now) {
        m_icon->setPixmap(AmbrelIcons::pixmap(ContextRecordPresenter::icon(record.type), ComponentStyle::secondary(),
                                              15, devicePixelRatioF()));
        m_title->setText(record.title);
        const std::optional<QString> detail = ContextRecordPresenter::detail(record);
        m_detail->setText(detail.value_or(QString()));
        // Visibility is set both ways, so a row filled again with a record that has gained or lost
        // its detail shows correctly.
        m_detail->setVisible(detail.has_value());
        PlainText::setText(m_meta, ContextRecordPresenter::label(record.type) + QLatin1Char(' ') +
                                       ambrelShortDay(record.occurredAt, now));
        AccessibleRole::setName(this, ContextRecordPresenter::accessibleName(record, now));
    }

private:
    QLabel* m_icon;
    LineClampedLabel* m_title;
    LineClampedLabel* m_detail;
    QLabel* m_meta;
};

} // namespace

ContextRecordList::ContextRecordList(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new KeyedListPage(
        ContextRecordPresenter::emptyState(),
        [this](const QString& key) {
            auto* row = new RecordRow(this);
            // A key that does not parse as an id still gets a row, but pressing it does nothing.
            const auto id = Ids::parse(key);
            row->setProperty(keyProperty, key);
            // ClickFocus leaves a row out of the Tab order while a click or setFocus can still
            // focus it.
            row->setFocusPolicy(key == m_tabKey ? Qt::StrongFocus : Qt::ClickFocus);
            row->installEventFilter(this);
            // Captures the key and id by value and looks the title up at press time, so the
            // announcement uses the current record.
            const auto press = [this, row, id, key] {
                if (!m_store || !id)
                    return;
                m_store->selectContextRecord(*id);
                // The details column changes out of the focus's way: say so.
                if (row->hasFocus() && m_records.contains(key))
                    AccessibleRole::announce(row, L(QStringLiteral("详情已显示“%@”"), {m_records.at(key).title}));
            };
            row->setOnPress(press);
            // Shift+F10 or the menu key opens the row's menu, as on a todo.
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, row, [row, press](const QPoint& at) {
                auto* menu = new QMenu(row);
                // Each request builds a new menu, and popup returns at once, so the menu must live
                // on the heap and delete itself when closed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(menu->addAction(L(QStringLiteral("显示详情"))), &QAction::triggered, row, press);
                menu->popup(row->mapToGlobal(at));
            });
            return row;
        },
        [this](QWidget* row, const QString& key, int) { static_cast<RecordRow*>(row)->set(m_records.at(key), m_store ? m_store->now() : QDateTime::currentDateTimeUtc());
        },
        this);
    // A screen reader entering the records hears the list by its name and
    // whole count first, as in the todo lists: it is offered only the rows
    // built near the screen, and would count those.
    AccessibleRole::set(m_page->rows(), QAccessible::List);
    layout->addWidget(m_page);
}

void ContextRecordList::setRecords(const QList<AmbrelContextRecord>& records) {
    // The store's list again, unchanged: its order is too.
    if (!records.isSharedWith(m_source) || records.size() != m_source.size()) {
        // Keeping this copy is what makes the sharing test work: while both lists share data, a
        // write to either one detaches it, so a changed list no longer counts as shared.
        m_source = records;
        QSet<QString> changed;
        // m_records must be up to date before setKeys, because filling a row reads
        // m_records.at(key).
        const QStringList keys = m_records.take(ContextRecordPresenter::sorted(records), changed);
        // The Tab stop stays on its record while that is still listed, else goes to the first.
        // With the stop on B in A, B, C, a new list A, C moves it to A; an empty list leaves an
        // empty key.
        if (!keys.contains(m_tabKey))
            m_tabKey = keys.value(0);
        m_page->setKeys(keys, changed);
        // Rows that were already built keep their old focus policy until this corrects it.
        placeTabStop();
    }
    m_page->setEmptyState(ContextRecordPresenter::emptyState());
    AccessibleRole::setName(m_page->rows(), L(QStringLiteral("%@，共 %@ 条"),
                                              {L(QStringLiteral("记录")), QString::number(m_source.size())}));
}

bool ContextRecordList::focusRecord(const QUuid& recordID) {
    // Builds the row if it is not there yet; without one for this id the focus stays where it was
    // and the caller gets false.
    QWidget* row = m_page->rows()->ensureRow(Ids::text(recordID));
    if (!row)
        return false;
    m_page->scrollArea()->ensureWidgetVisible(row, 0, 8);
    // The FocusIn this causes reaches eventFilter, which moves the Tab stop to this row.
    row->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ContextRecordList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Back from the row's menu: Qt gives the focus back without telling
        // a screen reader, which would stay on the menu's last item.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason && watched->isWidgetType()) {
            QAccessibleEvent back(static_cast<QWidget*>(watched), QAccessible::Focus);
            QAccessible::updateAccessibility(&back);
        }
        const QString key = watched->property(keyProperty).toString();
        // Coming back to the row that already holds the stop needs no new pass over the built
        // rows.
        if (!key.isEmpty() && key != m_tabKey) {
            m_tabKey = key;
            placeTabStop();
        }
    }
    // The event is only observed, never swallowed here, so the row still handles its own focus
    // change.
    return QWidget::eventFilter(watched, event);
}

void ContextRecordList::placeTabStop() {
    const QList<QWidget*> built = m_page->rows()->builtRows();
    QWidget* stop = m_page->rows()->rowFor(m_tabKey);
    // Scrolled far from the stop's row, the top row built stands in for it.
    for (QWidget* row : built)
        if (!stop || (row->y() < stop->y() && !m_page->rows()->rowFor(m_tabKey)))
            stop = row;
    // Leaves one built row at most with StrongFocus, so Tab enters the list once and then moves on
    // instead of stopping at every record.
    for (QWidget* row : built) {
        const Qt::FocusPolicy policy = row == stop ? Qt::StrongFocus : Qt::ClickFocus;
        if (row->focusPolicy() != policy)
            row->setFocusPolicy(policy);
    }
}
