#include "support/AccessibleRole.h"
#include "support/AccessibleEvents.h"
#include "support/LineEditAccessible.h"
#include "support/MenuOpening.h"
#include "support/PlaceholderHint.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace {

// The description a tool tip gave, kept to tell it from one set on purpose.
constexpr char toolTipDescription[] = "ambrelToolTipDescription";

struct Entry {
    QAccessible::Role role;
    std::function<void()> press;
    QString announced;
    // The last text spoken and when (ms of a monotonic clock): a message
    // shown again within moments (the store writes it twice) is not repeated.
    QString spoken;
    qint64 spokenAt = 0;
    // The control whose state this object shows (a counter's field).
    QPointer<QWidget> controller;
};

// Widgets live on the main thread, and so does this table.
QHash<const QObject*, Entry>& entries() {
    static QHash<const QObject*, Entry> table;
    return table;
}

QString withoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A spoken notice has no place on screen, yet it is what is showing.
        if (role() == QAccessible::Notification)
            state.invisible = state.offscreen = false;
        if (const QAbstractButton* button = this->button(); button && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }

    QString text(QAccessible::Text t) const override {
        QString result = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && result.isEmpty()) {
            if (const QAbstractButton* button = this->button())
                result = withoutMnemonics(button->text());
            else if (const auto* label = qobject_cast<const QLabel*>(object()))
                result = label->text();
        }
        // Qt gives a tool tip as the description, and a screen reader reads
        // it after the name: a row's whole text in its tool tip, already said
        // with the name, was heard twice.
        if (t == QAccessible::Description && !result.isEmpty() && fromToolTip() &&
            text(QAccessible::Name).contains(result.trimmed()))
            return {};
        return result;
    }

    bool fromToolTip() const {
        const QString set = widget()->accessibleDescription();
        return set.isEmpty() || set == widget()->property(toolTipDescription).toString();
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto result = QAccessibleWidget::relations(match);
        if (match & QAccessible::Controller)
            if (QWidget* controller = entries().value(object()).controller)
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(controller))
                    result.append({iface, QAccessible::Controller});
        return result;
    }

    void doAction(const QString& name) override {
        if (name != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (QAbstractButton* button = this->button()) {
            button->click();
            return;
        }
        // A copy: the action may delete the widget and with it the entry.
        const std::function<void()> press = entries().value(object()).press;
        press();
    }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(object()); }
    bool pressable() const {
        if (!widget()->isEnabled())
            return false;
        return button() || bool(entries().value(object()).press);
    }
};

// One row of a headed list. Rows have no object of their own; the list
// makes them on demand and drops them when its rows change.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QListView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    bool isHeading() const { return isValid() && !(m_index.flags() & Qt::ItemIsSelectable); }
    int row() const { return m_index.row(); }

    QAccessible::Role role() const override { return isHeading() ? QAccessible::Heading : QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)) || !m_view->isVisible())
            state.invisible = state.offscreen = true;
        if (isHeading()) {
            state.readOnly = true;
            return state;
        }
        state.selectable = true;
        state.focusable = m_view->focusPolicy() != Qt::NoFocus;
        if (QItemSelectionModel* selection = m_view->selectionModel()) {
            state.selected = selection->isSelected(m_index);
            state.focused = m_view->hasFocus() && selection->currentIndex() == QModelIndex(m_index);
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && !isHeading() ? static_cast<QAccessibleActionInterface*>(this)
                                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid() && !isHeading())
            m_view->setCurrentIndex(m_index);
    }

private:
    QPointer<QListView> m_view;
    QPersistentModelIndex m_index;
};

// A list whose unselectable rows read as headings. A long list offers a
// screen reader only a window of its rows, around the current one: Orca
// counts a list's items by asking every child's role over D-Bus as the focus
// enters it, which at ten thousand rows took it half a minute. The current
// row is always in the window, so each key still lands on a child.
class HeadedListAccessible final : public QAccessibleWidget {
public:
    explicit HeadedListAccessible(QListView* view) : QAccessibleWidget(view, QAccessible::List) {
        // Rows are made again whenever the list's rows change; stale ones go.
        const auto forget = [this] { forgetRows(); };
        QAbstractItemModel* model = view->model();
        m_connections = {QObject::connect(model, &QAbstractItemModel::rowsInserted, view, forget),
                         QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, forget),
                         QObject::connect(model, &QAbstractItemModel::rowsMoved, view, forget),
                         QObject::connect(model, &QAbstractItemModel::modelReset, view, forget),
                         QObject::connect(model, &QAbstractItemModel::layoutChanged, view, forget)};
    }
    ~HeadedListAccessible() override {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        forgetRows();
    }

    QListView* view() const { return static_cast<QListView*>(widget()); }

    int rowCount() const { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }

    // The first row of the window: the current row in its middle, or else
    // the first row on screen.
    int firstRow() const {
        const int rows = rowCount();
        if (rows <= AccessibleRole::rowWindow)
            return 0;
        QModelIndex anchor = view()->currentIndex();
        if (!anchor.isValid() || anchor.parent() != view()->rootIndex())
            anchor = view()->indexAt(QPoint(0, 0));
        const int at = anchor.isValid() ? anchor.row() : 0;
        return std::clamp(at - AccessibleRole::rowWindow / 2, 0, rows - AccessibleRole::rowWindow);
    }

    // The child a row is, or -1 outside the window.
    int childOfRow(int row) const {
        const int at = row - firstRow();
        return row >= 0 && at >= 0 && at < childCount() ? at : -1;
    }

    int childCount() const override { return std::min(rowCount(), AccessibleRole::rowWindow); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return rowInterface(firstRow() + index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row && row->isValid() && row->parent() == this ? childOfRow(row->row()) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? rowInterface(index.row()) : nullptr;
    }

private:
    // One object per row, kept while the rows stay as they are.
    QAccessibleInterface* rowInterface(int row) const {
        if (row < 0 || row >= rowCount())
            return nullptr;
        if (const auto made = m_rows.constFind(row); made != m_rows.cend())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*made))
                return known;
        auto* made = new RowAccessible(view(), view()->model()->index(row, 0, view()->rootIndex()));
        m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    void forgetRows() {
        const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
        for (const QAccessible::Id id : rows)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_connections;
};

// Events name a list's row by its number; the bridge asks the list for that
// child, which in a windowed list is its place in the window.
void placeRow(QAccessibleEvent* event) {
    if (event->child() < 0 || !qobject_cast<QListView*>(event->object()))
        return;
    if (const auto* list = dynamic_cast<const HeadedListAccessible*>(QAccessible::queryAccessibleInterface(event->object())))
        event->setChild(list->childOfRow(event->child()));
}

// Tells whether a value change of a combo box comes from its popup: the
// popup hides, then the value picked in it is set. A key or wheel on the box
// itself starts a change of its own.
class PopupWatch final : public QObject {
public:
    explicit PopupWatch(QComboBox* box) : QObject(box) {
        box->installEventFilter(this);
        box->view()->parentWidget()->installEventFilter(this);
    }
    bool fromPopup() const { return m_popupClosed; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel)
                m_popupClosed = false;
        } else if (event->type() == QEvent::Hide) {
            m_popupClosed = true;
        }
        return false;
    }

private:
    bool m_popupClosed = false;
};

// A combo box that offers its current value as its text. Qt 6.4's AT-SPI
// bridge has no selection interface, so Orca, which reads a box's value from
// its selected child or else from its text, would find none. A value the user
// steps to with the arrow keys is announced: the bridge passes a box's value
// change on only as a selection change Orca cannot follow. A value picked in
// the popup is not, nor one whose box the change replaced: the focus coming
// back to the box, or going to the new one, reads it.
class ComboBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        m_popup = new PopupWatch(box);
        m_changed = QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, popup = m_popup] {
            if (!box->hasFocus() || box->view()->isVisible() || (popup && popup->fromPopup()))
                return;
            // Told once the change has had its effect: a form rebuilt for it
            // (a new interface language) puts the focus on a new box, which
            // is then heard with its value.
            QTimer::singleShot(0, box, [box, value = box->currentText()] {
                if (box->hasFocus() && box->isVisible() && box->currentText() == value)
                    AccessibleRole::announce(box, value);
            });
        });
    }
    ~ComboBoxAccessible() override {
        QObject::disconnect(m_changed);
        delete m_popup;
    }

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

    // Read-only text: the value shown.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString value = box()->currentText();
        start = std::clamp(start, 0, int(value.size()));
        end = end < 0 ? int(value.size()) : std::clamp(end, start, int(value.size()));
        return value.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run of the whole value: Orca reads a text by its runs, and a run
    // that ends where it starts cost it the last character.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QMetaObject::Connection m_changed;
    QPointer<PopupWatch> m_popup;
};

// A choice of one behaves as radio buttons do for the keyboard: the checked
// one is the group's only tab stop, and the arrows check the next or previous.
class RadioKeys final : public QObject {
public:
    RadioKeys(QWidget* group, QList<QAbstractButton*> buttons) : QObject(group), m_buttons(std::move(buttons)) {
        for (QAbstractButton* button : m_buttons) {
            button->installEventFilter(this);
            connect(button, &QAbstractButton::toggled, this, &RadioKeys::placeTabStop);
        }
        placeTabStop();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A check set with the buttons' signals blocked (a sheet filling in
        // its draft) moved no tab stop: place it again before the group can
        // be reached.
        if (event->type() == QEvent::Show) {
            placeTabStop();
            return false;
        }
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            auto* button = static_cast<QAbstractButton*>(watched);
            const auto checked = std::find_if(m_buttons.cbegin(), m_buttons.cend(),
                                              [](const QAbstractButton* b) { return b->isChecked(); });
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !m_arrowing &&
                !button->isChecked() && checked != m_buttons.cend()) {
                placeTabStop();
                (*checked)->setFocus(reason);
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        int step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down)
            step = 1;
        else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up)
            step = -1;
        const qsizetype at = m_buttons.indexOf(static_cast<QAbstractButton*>(watched));
        if (!step || at < 0)
            return false;
        QAbstractButton* next = m_buttons.at((at + step + m_buttons.size()) % m_buttons.size());
        // The arrows take the focus to a button before it is checked.
        m_arrowing = true;
        next->setFocus(Qt::TabFocusReason);
        m_arrowing = false;
        next->click();
        return true;
    }

private:
    void placeTabStop() {
        const bool anyChecked = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                            [](const QAbstractButton* b) { return b->isChecked(); });
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            QAbstractButton* button = m_buttons.at(i);
            const bool stop = anyChecked ? button->isChecked() : i == 0;
            button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }

    QList<QAbstractButton*> m_buttons;
    bool m_arrowing = false;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto found = entries().constFind(object);
    if (found == entries().cend()) {
        if (auto* box = qobject_cast<QComboBox*>(object); box && !box->isEditable())
            return new ComboBoxAccessible(box);
        if (auto* line = qobject_cast<QLineEdit*>(object))
            return new LineEditAccessible(line);
        return nullptr;
    }
    if (found->role == QAccessible::List)
        if (auto* view = qobject_cast<QListView*>(object); view && view->model())
            return new HeadedListAccessible(view);
    return new RoleAccessible(static_cast<QWidget*>(object), found->role);
}

} // namespace

namespace AccessibleRole {

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        AccessibleEvents::setRowPlacer(placeRow);
        return true;
    }();
    Q_UNUSED(installed);
    AccessibleEvents::install();
    PlaceholderHint::install();
    MenuOpening::install();
}

void setSilent(QWidget* widget) { AccessibleEvents::setSilent(widget); }

void set(QWidget* widget, QAccessible::Role role, std::function<void()> press) {
    install();
    const bool known = entries().contains(widget);
    entries().insert(widget, {role, std::move(press), {}, {}, 0, {}});
    if (!known)
        QObject::connect(widget, &QObject::destroyed, [widget] { entries().remove(widget); });
    // An interface made before this call would keep the old role: drop it
    // so the next query makes ours. Qt makes one for any event the widget
    // sends (a label's text set), even before a screen reader's bridge is
    // up, so rows built at start-up were read as labels.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && (!dynamic_cast<RoleAccessible*>(made) || made->role() != role))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setRadioGroup(QWidget* group, const QString& name, const QList<QAbstractButton*>& buttons) {
    set(group, QAccessible::Grouping);
    group->setAccessibleName(name);
    for (QAbstractButton* button : buttons)
        set(button, QAccessible::RadioButton);
    if (!buttons.isEmpty())
        new RadioKeys(group, buttons);
}

void setHeadedList(QListView* view) { set(view, QAccessible::List); }

void tellFocusedRow(QListView* view, int row) {
    if (auto* list = dynamic_cast<HeadedListAccessible*>(QAccessible::queryAccessibleInterface(view))) {
        if (QAccessibleInterface* child = list->child(list->childOfRow(row))) {
            QAccessibleEvent event(child, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
        return;
    }
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void setName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setDescription(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void setToolTipDescription(QWidget* widget, const QString& text) {
    const QString description = widget->accessibleDescription();
    if (description.isEmpty() || description == widget->property(toolTipDescription).toString()) {
        setDescription(widget, text);
        widget->setProperty(toolTipDescription, text);
    }
}

void setShownFor(QWidget* label, QWidget* control) {
    set(label, QAccessible::StaticText);
    entries()[label].controller = control;
}

void setLiveStatus(QWidget* label) { set(label, QAccessible::StatusBar); }

void setStatusText(QWidget* status, const QString& text, bool announce) {
    auto found = entries().find(status);
    if (found == entries().end())
        return;
    status->setAccessibleName(text);
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    const qint64 now = clock.elapsed();
    const bool echo = text == found->spoken && now - found->spokenAt < 3000;
    const bool fresh = announce && !text.isEmpty() && text != found->announced && !echo;
    found->announced = announce ? text : QString();
    if (!fresh)
        return;
    found->spoken = text;
    found->spokenAt = now;
    AccessibleRole::announce(status, text);
}

void announce(QWidget* near, const QString& text) {
    if (!near || text.isEmpty())
        return;
    QWidget* window = near->window();
    const QString barName = QStringLiteral("spokenNotices");
    auto* bar = window->findChild<QWidget*>(barName, Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QWidget(window);
        bar->setObjectName(barName);
        bar->hide();
        set(bar, QAccessible::StatusBar);
        // Orca reads a notice with its context when the notice's top-level
        // is a dialog: the dialog's name and its unrelated labels before
        // every notice (before every combo value). It takes the nearest
        // window for the top-level, so the notices sit in one of their own.
        auto* own = new QWidget(bar);
        own->setObjectName(QStringLiteral("spokenNoticeWindow"));
        set(own, QAccessible::Window);
    }
    auto* holder = bar->findChild<QWidget*>(QStringLiteral("spokenNoticeWindow"), Qt::FindDirectChildrenOnly);
    // One notice per message: a screen reader that reads a notice a moment
    // late still finds its own text. It is hidden for good (were it shown
    // with its holder, Qt would report it appearing again) and goes once
    // read.
    auto* notice = new QWidget(holder);
    notice->setObjectName(QStringLiteral("spokenNotice"));
    notice->hide();
    set(notice, QAccessible::Notification);
    notice->setAccessibleName(text);
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QTimer::singleShot(10000, notice, &QObject::deleteLater);
}

} // namespace AccessibleRole
