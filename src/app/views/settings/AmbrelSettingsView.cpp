/*
 * Builds a scrolling column of setting groups and keeps the controls in step with what is stored.
 * Three groups are put together here, and the model, agent and reminder groups come as widgets of
 * their own. The transparency slider and its restore button both go through
 * setTransparencyPercent(), which writes the setting and then refreshes slider and label. The two
 * Codex switches write to the store, whose change signals come back to refreshOrganizing(). Both
 * refresh paths set their controls with signals blocked, or a refresh would count as a user action
 * and be written again.
 */
#include "views/settings/AmbrelSettingsView.h"
#include "support/AccessibleRole.h"

#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"
#include "support/ScrollWheelGuard.h"
#include "support/Settings.h"
#include "views/settings/AgentSettingsGroup.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/settings/ModelAPISettingsGroup.h"
#include "views/settings/ReminderSettingsGroup.h"
#include "views/settings/SettingsPresenter.h"
#include "views/settings/SettingsRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Font and palette are copies, so both are set back on the label after the change. The caption
// font has to be sized in points: pointSizeF() gives -1 for a font sized in pixels.
QLabel* smallEnd(const QString& text, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
    font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::tertiaryText));
    label->setPalette(palette);
    return label;
}

} // namespace

// The group builders read m_store and m_settings while the form is being built, so both are set in
// the initialiser list. The store is held through a QPointer and tested before later use; the
// settings may be null, and transparency then shows its default.
AmbrelSettingsView::AmbrelSettingsView(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent)
    : QWidget(parent), m_store(&store), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("settingsView"));
    // The page scrolls under its combo and spin boxes.
    ScrollWheelGuard::install();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    // 560 by 560 where the screen has room; on a smaller one the window
    // gives way and the form scrolls in what is left.
    m_scroll = new QScrollArea(this);
    auto* scroll = m_scroll;
    // This small minimum is what lets the window shrink; the preferred size comes from sizeHint()
    // instead.
    scroll->setMinimumSize(200, 120);
    // Makes the form follow the width of the viewport; otherwise it would keep its own size and
    // leave the rest of the area blank.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget() below takes ownership. Adding a group to the
    // form's layout makes the form its parent, whichever widget it was created with.
    auto* form = new QWidget;
    auto* groups = new QVBoxLayout(form);
    groups->setContentsMargins(4, 4, 12, 4);
    groups->setSpacing(18);
    groups->addWidget(languageGroup());
    groups->addWidget(appearanceGroup());
    groups->addWidget(organizingGroup());
    m_modelAPI = new ModelAPISettingsGroup(store, form);
    groups->addWidget(m_modelAPI);
    m_agents = new AgentSettingsGroup(store, form);
    connect(m_agents, &AgentSettingsGroup::browseRequested, this, &AmbrelSettingsView::showAgentTaskSheet);
    groups->addWidget(m_agents);
    groups->addWidget(new ReminderSettingsGroup(store, form));
    // Takes up spare height, so the groups stay together at the top when the window is taller than
    // they need.
    groups->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll);
    // The window moves the focus itself (in reading order), past the scroll
    // area's own Tab handling: a control that takes the focus from another
    // one in this window is brought into view here, however it got it. The
    // focus given back when the window is active again (coming from no
    // widget, or from another window) leaves the page where the user left
    // it, so a click aimed at it lands.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!now || !old || old->window() != now->window())
            return;
        // The signal covers the whole application, so a focused widget outside the scrolled form
        // has to be left out here. The margin of 8 keeps the control off the very edge of the
        // viewport.
        if (m_scroll->widget() && m_scroll->widget()->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 8, 8);
    });
}

QSize AmbrelSettingsView::sizeHint() const {
    // With the margins of 20 set in the constructor this gives 560 + 20 + 20 = 600 each way. It
    // relies on the constructor having installed the layout.
    const QMargins margins = layout()->contentsMargins();
    return QSize(560 + margins.left() + margins.right(), 560 + margins.top() + margins.bottom());
}

void AmbrelSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the form comes on screen: the stored model configuration.
    if (!event->spontaneous())
        m_modelAPI->loadStoredDraft();
}

namespace {

// The variable that decides the language at every start, when set.
std::optional<QString> languageEnvironment() {
    // Kept in a named variable because constData() points into it for both calls below. A variable
    // that is set but empty gives an empty string, not nullopt, so the caller can tell it from one
    // that is not set.
    const QByteArray name = AmbrelLocalization::environmentKey.toLatin1();
    if (!qEnvironmentVariableIsSet(name.constData()))
        return std::nullopt;
    return qEnvironmentVariable(name.constData());
}

} // namespace

QWidget* AmbrelSettingsView::languageGroup() {
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("语言")), this);
    auto* row = new QHBoxLayout;
    QLabel* label = PlainText::label(L(QStringLiteral("界面语言")));
    row->addWidget(label);
    row->addStretch(1);
    auto* picker = new QComboBox;
    label->setBuddy(picker);
    picker->setObjectName(QStringLiteral("languagePicker"));
    for (AppLanguage language : {AppLanguage::system, AppLanguage::chinese, AppLanguage::english})
        picker->addItem(pickerLabel(language), int(language));
    // The enum's number doubles as the row index, here and in the cast back below. That holds only
    // while the languages are added in the order of their enum values, counted from 0; a reordered
    // list would select the wrong one.
    picker->setCurrentIndex(int(AmbrelLanguage::shared().preferred()));
    // The window rebuilds this form when the language changes, so nothing
    // here runs after select() returns.
    connect(picker, &QComboBox::activated, this,
            [](int index) { AmbrelLanguage::shared().select(AppLanguage(index)); });
    row->addWidget(picker);
    group.rows->addLayout(row);
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral("切换后立即生效，无需重启。应用界面支持简体中文与英文。"))));
    if (const auto note = SettingsPresenter::languageOverrideNote(languageEnvironment())) {
        QLabel* caption = SettingsRows::caption(*note);
        caption->setObjectName(QStringLiteral("languageOverrideNote"));
        group.rows->addWidget(caption);
    }
    return group.widget;
}

QWidget* AmbrelSettingsView::appearanceGroup() {
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("小组件外观")), this);
    auto* row = new QHBoxLayout;
    row->addWidget(PlainText::label(L(QStringLiteral("小组件透明度"))));
    m_transparency = new QSlider(Qt::Horizontal);
    m_transparency->setObjectName(QStringLiteral("transparencySlider"));
    m_transparency->setRange(0, 100);
    m_transparency->setSingleStep(1);
    AccessibleRole::setName(m_transparency, L(QStringLiteral("小组件透明度")));
    row->addWidget(m_transparency, 1);
    m_transparencyText = PlainText::label(QString());
    m_transparencyText->setObjectName(QStringLiteral("transparencyText"));
    // Digits of equal width, right-aligned in a box of fixed width, keep the number and the slider
    // from shifting while the value changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(AmbrelTheme::font(AmbrelTheme::TextStyle::body).pointSizeF());
    m_transparencyText->setFont(digits);
    m_transparencyText->setFixedWidth(44);
    m_transparencyText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_transparencyText);
    group.rows->addLayout(row);

    auto* ends = new QHBoxLayout;
    ends->addWidget(smallEnd(L(QStringLiteral("不透明")), nullptr));
    ends->addStretch(1);
    ends->addWidget(smallEnd(L(QStringLiteral("全透明")), nullptr));
    group.rows->addLayout(ends);

    auto* restoreRow = new QHBoxLayout;
    restoreRow->addWidget(SettingsRows::caption(L(QStringLiteral("只调整小组件背景；完整版始终保持不透明。"))), 1);
    auto* restore = new QPushButton(L(QStringLiteral("恢复 30%")));
    restore->setObjectName(QStringLiteral("restoreTransparencyButton"));
    // Takes the same path as a drag of the slider, so the setting, slider and label change
    // together.
    connect(restore, &QPushButton::clicked, this,
            [this] { setTransparencyPercent(SettingsPresenter::defaultTransparencyPercent); });
    restoreRow->addWidget(restore);
    group.rows->addLayout(restoreRow);

    // Reading never writes: an absent value shows the default until the user acts.
    const int stored = transparencyPercent();
    // Set before valueChanged is connected. In the other order, merely opening the form could
    // store the default as if the user had chosen it.
    m_transparency->setValue(stored);
    PlainText::setText(m_transparencyText, SettingsPresenter::percentText(stored));
    connect(m_transparency, &QSlider::valueChanged, this, &AmbrelSettingsView::setTransparencyPercent);
    return group.widget;
}

int AmbrelSettingsView::transparencyPercent() const {
    return m_settings ? SettingsPresenter::transparencyPercent(*m_settings)
                      : SettingsPresenter::defaultTransparencyPercent;
}

// Single entry point for a new value, from the slider, the restore button or a caller outside.
// When the slider itself is the source it already holds the value, and setting it again changes
// nothing.
void AmbrelSettingsView::setTransparencyPercent(int percent) {
    if (m_settings)
        SettingsPresenter::setTransparencyPercent(*m_settings, percent);
    {
        // When the call does not come from the slider, setValue() would emit valueChanged and
        // enter this method a second time. The inner scope ends the block as soon as the slider is
        // set.
        const QSignalBlocker blocker(m_transparency);
        m_transparency->setValue(percent);
    }
    // Read back through transparencyPercent() rather than taken from the argument, so the label
    // shows what the settings now report.
    PlainText::setText(m_transparencyText, SettingsPresenter::percentText(transparencyPercent()));
}

QWidget* AmbrelSettingsView::organizingGroup() {
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("自动整理")), this);
    SettingsRows::labelledValue(group.rows, L(QStringLiteral("保存方式")), L(QStringLiteral("先保存记录，再异步整理")));
    SettingsRows::labelledValue(group.rows, L(QStringLiteral("自动加入清单")), L(QStringLiteral("关闭")));
    auto* codex = new QCheckBox(L(QStringLiteral("使用本机 Codex（ChatGPT 订阅）")));
    codex->setObjectName(QStringLiteral("localCodexSwitch"));
    connect(codex, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_store)
            return;
        // The switch is stored before the status is asked for, so the check runs against the new
        // choice.
        m_store->setLocalCodexEnabled(on);
        m_store->refreshLocalCodexStatus();
    });
    group.rows->addWidget(codex);
    m_localCodexSwitch = codex;
    auto* memory = new QCheckBox(L(QStringLiteral("整理时参考相关本机 Codex 记忆")));
    memory->setObjectName(QStringLiteral("memorySwitch"));
    connect(memory, &QCheckBox::toggled, this, [this](bool on) {
        if (m_store)
            m_store->setLocalCodexMemoryEnabled(on);
    });
    group.rows->addWidget(memory);
    m_memorySwitch = memory;
    // Created empty; refreshOrganizing() supplies the text, at the end of this method and after
    // each store signal connected below.
    m_localCodexStatus = SettingsRows::labelledValue(group.rows, L(QStringLiteral("本机 Codex")), QString(),
                                                     QStringLiteral("localCodexStatus"));
    // The engine's state ("未找到 Codex") is reached with Tab like the controls.
    m_localCodexStatus->setFocusPolicy(Qt::TabFocus);
    SettingsRows::labelledValue(group.rows, L(QStringLiteral("数据存储")), L(QStringLiteral("仅保存在这台电脑")));
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral(
        "用本机 Codex 整理时，记录的原文（开启记忆参考时连同摘要）由 Codex 发送到它自己的服务处理。记忆参考只从本机 Codex 的 MEMORY.md 按相关度提取最多 3 条、共不超过 2400 字的摘要，并去掉看起来像密码、密钥或令牌的行。浏览 Agent 任务时会读取 ~/.codex 下的 Codex 会话文件，只在这台电脑上使用。整理结果会先等待你确认，失败时自动降级。"))));

    connect(m_store, &AmbrelStore::localCodexEnabledChanged, this, &AmbrelSettingsView::refreshOrganizing);
    connect(m_store, &AmbrelStore::localCodexMemoryEnabledChanged, this, &AmbrelSettingsView::refreshOrganizing);
    connect(m_store, &AmbrelStore::localCodexStatusLabelChanged, this, &AmbrelSettingsView::refreshOrganizing);
    // Has to follow the creation of both switches and the status label, because it uses the three
    // pointers without testing them.
    refreshOrganizing();
    return group.widget;
}

void AmbrelSettingsView::refreshOrganizing() {
    if (!m_store)
        return;
    for (auto [box, on] : {std::pair{m_localCodexSwitch, m_store->localCodexEnabled()},
                           std::pair{m_memorySwitch, m_store->localCodexMemoryEnabled()}}) {
        // The members are declared as QWidget, but organizingGroup() assigns only QCheckBox
        // objects to them, which the unchecked cast depends on. Storing another kind of widget
        // there would break it.
        auto* check = static_cast<QCheckBox*>(box);
        // Without the block, setChecked() would emit toggled, and the handler would write the
        // store's own value back and ask for the Codex status again. The blocker lives for one
        // pass of the loop, so each box is released before the next.
        const QSignalBlocker blocker(check);
        check->setChecked(on);
    }
    PlainText::setText(m_localCodexStatus, m_store->localCodexStatusLabel());
    SettingsRows::nameValue(m_localCodexStatus, L(QStringLiteral("本机 Codex")));
}

void AmbrelSettingsView::showAgentTaskSheet() {
    if (!m_store)
        return;
    // At most one sheet exists at a time. The QPointer turns null when the sheet is deleted, so a
    // later request builds a new one instead of raising a dead one.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    // A new sheet each time: empty selection, no result line.
    m_sheet = new AgentTaskImportSheet(*m_store, this);
    AgentTaskImportSheet* sheet = m_sheet;
    // "完成", Escape and the close button all end it; the next one starts afresh.
    connect(sheet, &AgentTaskImportSheet::doneRequested, sheet, &AmbrelSheet::dismiss);
    connect(sheet, &AmbrelSheet::cancelRequested, sheet, &AmbrelSheet::dismiss);
    // Deletion is deferred to the event loop, because the sheet is still emitting its own signal
    // at this point. Deleting it also clears m_sheet.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    // Returns at once instead of waiting for the sheet to close, which is why the ending is
    // handled through the connections above.
    sheet->open();
}
