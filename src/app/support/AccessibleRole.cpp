#include "support/AccessibleRole.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

namespace {

struct Entry {
    QAccessible::Role role;
    std::function<void()> press;
    QString announced;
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
        if (const QAbstractButton* button = this->button(); button && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }

    QString text(QAccessible::Text t) const override {
        QString result = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && result.isEmpty())
            if (const QAbstractButton* button = this->button())
                result = withoutMnemonics(button->text());
        return result;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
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

// A list whose unselectable rows read as headings.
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

    int childCount() const override { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto made = m_rows.constFind(index); made != m_rows.cend())
            if (QAccessibleInterface* row = QAccessible::accessibleInterface(*made))
                return row;
        auto* row = new RowAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto made = m_rows.cbegin(); made != m_rows.cend(); ++made)
            if (QAccessible::accessibleInterface(made.value()) == child)
                return made.key();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    void forgetRows() {
        const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
        for (const QAccessible::Id id : rows)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_connections;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto found = entries().constFind(object);
    if (found == entries().cend())
        return nullptr;
    if (found->role == QAccessible::List)
        if (auto* view = qobject_cast<QListView*>(object); view && view->model())
            return new HeadedListAccessible(view);
    return new RoleAccessible(static_cast<QWidget*>(object), found->role);
}

} // namespace

namespace AccessibleRole {

void set(QWidget* widget, QAccessible::Role role, std::function<void()> press) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    const bool known = entries().contains(widget);
    entries().insert(widget, {role, std::move(press), {}});
    if (!known)
        QObject::connect(widget, &QObject::destroyed, [widget] { entries().remove(widget); });
    // An interface made before this call (a screen reader already looking)
    // would keep the old role: drop it so the next query makes ours.
    if (QAccessible::isActive())
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
            made && !dynamic_cast<RoleAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setRadioGroup(QWidget* group, const QString& name, const QList<QAbstractButton*>& buttons) {
    set(group, QAccessible::Grouping);
    group->setAccessibleName(name);
    for (QAbstractButton* button : buttons)
        set(button, QAccessible::RadioButton);
}

void setHeadedList(QListView* view) { set(view, QAccessible::List); }

void setLiveStatus(QWidget* label) { set(label, QAccessible::StatusBar); }

void setStatusText(QWidget* status, const QString& text, bool announce) {
    auto found = entries().find(status);
    if (found == entries().end())
        return;
    status->setAccessibleName(text);
    const bool fresh = announce && !text.isEmpty() && text != found->announced;
    found->announced = announce ? text : QString();
    if (!fresh)
        return;
    QAccessibleEvent event(status, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace AccessibleRole
