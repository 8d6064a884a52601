#include "views/settings/ModelAPISettingsGroup.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/PlainText.h"
#include "views/settings/SettingsPresenter.h"
#include "views/settings/SettingsRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
    form->addRow(QStringLiteral("Base URL"), m_baseURL);
    m_model = field(QStringLiteral("modelField"), L(QStringLiteral("例如 gpt-4o-mini、deepseek-chat")), this);
    form->addRow(L(QStringLiteral("模型名称")), m_model);
    m_apiKey = field(QStringLiteral("apiKeyField"), QString(), this);
    m_apiKey->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("API Key"), m_apiKey);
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
    QPalette destructive = m_clear->palette();
    destructive.setColor(QPalette::ButtonText, QColor(255, 59, 48));
    m_clear->setPalette(destructive);
    connect(m_clear, &QPushButton::clicked, this, &ModelAPISettingsGroup::clear);
    buttons->addWidget(m_save);
    buttons->addWidget(test);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    group.rows->addLayout(buttons);
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral(
        "整理顺序：本机 Codex → 自定义 API → 本机规则，上游失败时自动降级。OpenAI 兼容协议支持 OpenAI、DeepSeek、Kimi、通义、智谱、OpenRouter、Ollama 等。API Key 只保存在本机 Keychain，不写入日志；除了向你配置的模型服务发起整理请求外，应用不产生任何网络连接。"))));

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
    PlainText::setText(m_status, m_store->customAPIStatusLabel());
    const QSignalBlocker blocker(m_enabled);
    m_enabled->setChecked(m_store->customAPIEnabled());
}

void ModelAPISettingsGroup::updateControls() {
    m_save->setEnabled(SettingsPresenter::canSaveModelAPI(m_baseURL->text(), m_model->text()));
    m_clear->setVisible(m_hasStoredAPIKey);
    m_apiKey->setPlaceholderText(SettingsPresenter::apiKeyPlaceholder(m_hasStoredAPIKey));
}

void ModelAPISettingsGroup::loadStoredDraft() {
    if (!m_store)
        return;
    QPointer<ModelAPISettingsGroup> self(this);
    m_store->loadCustomAPIDraft().then(QCoreApplication::instance(), [self](const std::optional<ModelAPIDraft>& draft) {
        if (!self)
            return;
        if (draft) {
            self->m_kind->setCurrentIndex(draft->kind == ModelAPIProviderKind::anthropic ? 1 : 0);
            self->m_baseURL->setText(draft->baseURL);
            self->m_model->setText(draft->model);
            self->m_hasStoredAPIKey = true;
            self->updateControls();
        }
        emit self->draftLoaded();
    });
}

void ModelAPISettingsGroup::save() {
    if (!m_store || !m_save->isEnabled())
        return;
    const auto kind = m_kind->currentIndex() == 1 ? ModelAPIProviderKind::anthropic : ModelAPIProviderKind::openAICompatible;
    const QString key = m_apiKey->text();
    QPointer<ModelAPISettingsGroup> self(this);
    QPointer<AmbrelStore> store = m_store;
    m_store
        ->saveCustomAPIConfiguration(kind, m_baseURL->text(), m_model->text(),
                                     key.isEmpty() ? std::nullopt : std::optional<QString>(key))
        .then(QCoreApplication::instance(), [self, store] {
            if (!self || !store)
                return;
            // The key never stays in the form, whatever the outcome.
            self->m_apiKey->clear();
            store->customAPIConfigurationStored().then(QCoreApplication::instance(),
                                                        [self](std::optional<bool> stored) {
                                                            if (!self)
                                                                return;
                                                            if (stored)
                                                                self->m_hasStoredAPIKey = *stored;
                                                            self->updateControls();
                                                            emit self->saveFinished();
                                                        });
        });
}

void ModelAPISettingsGroup::testConnection() {
    if (m_store)
        m_store->testCustomAPIConnection();
}

void ModelAPISettingsGroup::clear() {
    if (!m_store)
        return;
    QPointer<ModelAPISettingsGroup> self(this);
    QPointer<AmbrelStore> store = m_store;
    m_store->deleteCustomAPIConfiguration().then(QCoreApplication::instance(), [self, store] {
        if (!self || !store)
            return;
        self->m_apiKey->clear();
        // The delete reports nothing: ask what is stored now, and keep the
        // fields unless the configuration is really gone.
        store->customAPIConfigurationStored().then(QCoreApplication::instance(), [self](std::optional<bool> stored) {
            if (!self)
                return;
            if (stored == false) {
                self->m_hasStoredAPIKey = false;
                self->m_baseURL->clear();
                self->m_model->clear();
            }
            self->updateControls();
            emit self->clearFinished();
        });
    });
}
