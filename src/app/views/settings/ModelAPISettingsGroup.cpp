#include "views/settings/ModelAPISettingsGroup.h"

#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/ButtonStyle.h"
#include "support/AccessibleRole.h"
#include "support/PlainText.h"
#include "views/settings/SettingsPresenter.h"
#include "views/settings/SettingsRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Runs `done` on the main thread once `future` has finished, unless the
// group is gone by then. A watcher owned by the group, rather than a
// continuation, so nothing is left behind when the form is rebuilt.
template <typename T, typename Done> void whenFinished(QObject* owner, QFuture<T> future, Done done) {
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

QLineEdit* field(const QString& name, const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

ModelAPISettingsGroup::ModelAPISettingsGroup(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("自定义 AI 接入")), this);
    layout->addWidget(group.widget);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kindPicker"));
    for (ModelAPIProviderKind kind : {ModelAPIProviderKind::openAICompatible, ModelAPIProviderKind::anthropic})
        m_kind->addItem(SettingsPresenter::providerKindLabel(kind), QVariant::fromValue(int(kind)));
    form->addRow(L(QStringLiteral("协议")), m_kind);
    m_baseURL = field(QStringLiteral("baseURLField"), QStringLiteral("https://api.openai.com/v1"), this);
    // Named in the interface language: a Chinese voice spells out "Base URL".
    form->addRow(L(QStringLiteral("服务地址")), m_baseURL);
    m_model = field(QStringLiteral("modelField"), L(QStringLiteral("例如 gpt-4o-mini、deepseek-chat")), this);
    form->addRow(L(QStringLiteral("模型名称")), m_model);
    m_apiKey = field(QStringLiteral("apiKeyField"), QString(), this);
    m_apiKey->setEchoMode(QLineEdit::Password);
    form->addRow(L(QStringLiteral("接口密钥")), m_apiKey);
    group.rows->addLayout(form);

    m_enabled = new QCheckBox(L(QStringLiteral("启用自定义 API 整理")), this);
    m_enabled->setObjectName(QStringLiteral("customAPISwitch"));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_store || on == m_store->customAPIEnabled())
            return;
        m_store->setCustomAPIEnabled(on);
        m_store->refreshCustomAPIStatus();
    });
    group.rows->addWidget(m_enabled);
    m_status = SettingsRows::labelledValue(group.rows, L(QStringLiteral("状态")), QString(),
                                           QStringLiteral("customAPIStatus"));
    m_status->setFocusPolicy(Qt::TabFocus);

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(L(QStringLiteral("保存")), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &ModelAPISettingsGroup::save);
    auto* test = new QPushButton(L(QStringLiteral("测试连接")), this);
    test->setObjectName(QStringLiteral("testButton"));
    test->setFlat(true);
    connect(test, &QPushButton::clicked, this, &ModelAPISettingsGroup::testConnection);
    m_clear = new QPushButton(L(QStringLiteral("清除…")), this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setFlat(true);
    ButtonStyle::apply(m_clear, ButtonStyle::Kind::destructive);
    connect(m_clear, &QPushButton::clicked, this, &ModelAPISettingsGroup::clear);
    m_unlock = new QPushButton(L(QStringLiteral("解锁密钥环")), this);
    m_unlock->setObjectName(QStringLiteral("unlockKeyringButton"));
    connect(m_unlock, &QPushButton::clicked, this, &ModelAPISettingsGroup::unlockKeyring);
    buttons->addWidget(m_unlock);
    buttons->addWidget(m_save);
    buttons->addWidget(test);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    group.rows->addLayout(buttons);
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral(
        "整理顺序：本机 Codex → 自定义 API → 本机规则，上游失败时自动降级。兼容 OpenAI 的接口可接入 OpenAI、DeepSeek、Kimi、通义、智谱、OpenRouter、Ollama 等。接口密钥只保存在系统密钥环，不写入日志；除了向你配置的模型服务发起整理请求外，应用不产生任何网络连接。"))));

    connect(m_baseURL, &QLineEdit::textChanged, this, &ModelAPISettingsGroup::updateControls);
    connect(m_model, &QLineEdit::textChanged, this, &ModelAPISettingsGroup::updateControls);
    connect(&store, &AmbrelStore::customAPIStatusLabelChanged, this, &ModelAPISettingsGroup::updateFromStore);
    connect(&store, &AmbrelStore::customAPIEnabledChanged, this, &ModelAPISettingsGroup::updateFromStore);
    updateFromStore();
    updateControls();
}

void ModelAPISettingsGroup::updateFromStore() {
    if (!m_store)
        return;
    // A test's result or a failed save lands here while the user is on a
    // button: speak it as the status line's messages are. The same status
    // worded anew for another interface language is no news.
    const QString status = m_store->customAPIStatusLabel();
    const qint64 language = AmbrelLanguage::shared().revision();
    if (status != m_status->text() && isVisible() && language == m_wordedIn)
        AccessibleRole::announce(m_status, status);
    m_wordedIn = language;
    PlainText::setText(m_status, status);
    SettingsRows::nameValue(m_status, L(QStringLiteral("状态")));
    const QSignalBlocker blocker(m_enabled);
    m_enabled->setChecked(m_store->customAPIEnabled());
    updateControls();
}

void ModelAPISettingsGroup::updateControls() {
    m_save->setEnabled(SettingsPresenter::canSaveModelAPI(m_baseURL->text(), m_model->text()));
    // While the keyring is locked nothing is known of what it holds: the
    // fields stay as they are and say so, and Clear would only ask again.
    const bool locked = m_store && m_store->keyringLocked();
    m_unlock->setVisible(locked);
    m_clear->setVisible(m_hasStoredAPIKey && !locked);
    m_apiKey->setPlaceholderText(locked ? L(QStringLiteral("密钥环已锁定"))
                                        : SettingsPresenter::apiKeyPlaceholder(m_hasStoredAPIKey));
}

void ModelAPISettingsGroup::loadStoredDraft() {
    if (!m_store)
        return;
    whenFinished(this, m_store->loadCustomAPIDraft(), [this](const QFuture<std::optional<ModelAPIDraft>>& loaded) {
        if (const std::optional<ModelAPIDraft> draft = loaded.result()) {
            m_kind->setCurrentIndex(draft->kind == ModelAPIProviderKind::anthropic ? 1 : 0);
            m_baseURL->setText(draft->baseURL);
            m_model->setText(draft->model);
            m_hasStoredAPIKey = draft->keyStored;
        }
        // Nothing read (a locked keyring among the reasons): the fields keep
        // what they hold, and the status says why, without asking again.
        if (m_store && m_store->keyringLocked())
            m_store->refreshCustomAPIStatus();
        updateControls();
        emit draftLoaded();
    });
}

void ModelAPISettingsGroup::save() {
    if (!m_store || !m_save->isEnabled())
        return;
    const auto kind = m_kind->currentIndex() == 1 ? ModelAPIProviderKind::anthropic : ModelAPIProviderKind::openAICompatible;
    const QString key = m_apiKey->text();
    const QFuture<bool> saved = m_store->saveCustomAPIConfiguration(
        kind, m_baseURL->text(), m_model->text(), key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    whenFinished(this, saved, [this](const QFuture<bool>& outcome) {
        // A stored key leaves the form; after a failure the typed key stays
        // in the field (and nowhere else), so the user can try again.
        if (outcome.result())
            m_apiKey->clear();
        if (!m_store)
            return;
        whenFinished(this, m_store->customAPIConfigurationStored(), [this](const QFuture<std::optional<bool>>& asked) {
            if (const std::optional<bool> stored = asked.result())
                m_hasStoredAPIKey = *stored;
            updateControls();
            emit saveFinished();
        });
    });
}

// Tests what the form shows, saved or not.
void ModelAPISettingsGroup::testConnection() {
    if (!m_store)
        return;
    const auto kind = m_kind->currentIndex() == 1 ? ModelAPIProviderKind::anthropic : ModelAPIProviderKind::openAICompatible;
    const QString key = m_apiKey->text();
    m_store->testCustomAPIConnection(kind, m_baseURL->text(), m_model->text(),
                                     key.isEmpty() ? std::nullopt : std::optional<QString>(key));
}

void ModelAPISettingsGroup::clear() {
    if (!m_store)
        return;
    whenFinished(this, m_store->deleteCustomAPIConfiguration(), [this](const QFuture<void>&) {
        m_apiKey->clear();
        if (!m_store)
            return;
        // The delete reports nothing: ask what is stored now, and keep the
        // fields unless the configuration is really gone.
        whenFinished(this, m_store->customAPIConfigurationStored(), [this](const QFuture<std::optional<bool>>& asked) {
            if (asked.result() == false) {
                m_hasStoredAPIKey = false;
                m_baseURL->clear();
                m_model->clear();
            }
            updateControls();
            emit clearFinished();
        });
    });
}

void ModelAPISettingsGroup::unlockKeyring() {
    if (!m_store)
        return;
    // The status check asks first; the draft's read waits its turn behind it
    // and, once the keyring opened, fills the fields.
    m_store->unlockKeyring();
    loadStoredDraft();
}
