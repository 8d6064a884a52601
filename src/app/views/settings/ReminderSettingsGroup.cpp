/*
 * Builds the reminders card once, then keeps two value labels and one button in step with the
 * store. A click only forwards a command to the store and reads no result back. What changes on
 * screen comes through the store's two change signals, which both lead to refresh(), and that
 * reads permission and count afresh. m_store is a QPointer, so it turns null if the store is
 * destroyed first, and each use tests it.
 */
#include "views/settings/ReminderSettingsGroup.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/PlainText.h"
#include "views/settings/SettingsPresenter.h"
#include "views/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReminderSettingsGroup::ReminderSettingsGroup(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("系统提醒")), this);
    layout->addWidget(group.widget);
    // Both value labels start empty; the refresh() that ends the constructor gives them their
    // first text.
    m_permission = SettingsRows::labelledValue(group.rows, L(QStringLiteral("通知权限")), QString(),
                                               QStringLiteral("reminderPermission"));
    m_count = SettingsRows::labelledValue(group.rows, L(QStringLiteral("已安排提醒")), QString(),
                                          QStringLiteral("scheduledReminders"));

    auto* buttons = new QHBoxLayout;
    auto* enable = new QPushButton(L(QStringLiteral("开启或重新检查")), this);
    enable->setObjectName(QStringLiteral("enableRemindersButton"));
    connect(enable, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->enableSystemReminders();
    });
    m_openSettings = new QPushButton(L(QStringLiteral("打开系统通知设置")), this);
    m_openSettings->setObjectName(QStringLiteral("notificationSettingsButton"));
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->openSystemNotificationSettings();
    });
    auto* refreshButton = new QPushButton(L(QStringLiteral("刷新状态")), this);
    refreshButton->setObjectName(QStringLiteral("refreshRemindersButton"));
    refreshButton->setFlat(true);
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->refreshSystemReminderStatus();
    });
    buttons->addWidget(enable);
    buttons->addWidget(m_openSettings);
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    group.rows->addLayout(buttons);
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral(
        "只有设置了精确时间并开启“系统提醒”的待办才会通知。完成、取消或删除待办后，未来提醒会自动取消。"))));

    // Either signal runs the whole refresh, since the permission label also decides whether the
    // settings button shows.
    connect(&store, &AmbrelStore::reminderPermissionLabelChanged, this, &ReminderSettingsGroup::refresh);
    connect(&store, &AmbrelStore::scheduledReminderCountChanged, this, &ReminderSettingsGroup::refresh);
    // This has to stay last: refresh() dereferences m_permission, m_count and m_openSettings,
    // which have no value until the lines above set them.
    refresh();
}

void ReminderSettingsGroup::refresh() {
    if (!m_store)
        return;
    PlainText::setText(m_permission, m_store->reminderPermissionLabel());
    PlainText::setText(m_count, SettingsPresenter::countText(QStringLiteral("%@ 项"), m_store->scheduledReminderCount()));
    // The button is shown or hidden from the same label text that the row displays, so the two
    // cannot disagree.
    m_openSettings->setVisible(SettingsPresenter::offersNotificationSettings(m_store->reminderPermissionLabel()));
}
