#include "app/MemoryModeNotice.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

MemoryModeNotice::MemoryModeNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("memoryModeNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(16, 8, 12, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(AmbrelIcons::pixmap(QStringLiteral("exclamationmark.triangle"),
                                        AmbrelTheme::color(AmbrelTheme::Color::warning), 16, devicePixelRatioF()));
    layout->addWidget(icon);
    m_text = PlainText::label(L(QStringLiteral("内存模式：数据文件无法使用，本次的更改退出后会丢失。")), this);
    m_text->setObjectName(QStringLiteral("memoryModeText"));
    m_text->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    m_details = new QPushButton(L(QStringLiteral("详情…")), this);
    m_details->setObjectName(QStringLiteral("memoryModeDetails"));
    layout->addWidget(m_details);
    connect(m_details, &QPushButton::clicked, this, &MemoryModeNotice::detailsRequested);
    AccessibleRole::setName(this, m_text->text());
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

void MemoryModeNotice::setText(const QString& text) {
    PlainText::setText(m_text, text);
    AccessibleRole::setName(this, text);
}

MemoryModeNotice* MemoryModeNotice::forDataFolder(AmbrelStore& store, QWidget* parent) {
    auto* notice = new MemoryModeNotice(parent);
    notice->setObjectName(QStringLiteral("dataFolderNotice"));
    connect(notice, &MemoryModeNotice::detailsRequested, &store,
            [&store] { store.setErrorMessage(store.dataFolderExplanation()); });
    notice->m_deleteCopy = new QPushButton(L(QStringLiteral("删除副本")), notice);
    notice->m_deleteCopy->setObjectName(QStringLiteral("dataFileCopyDelete"));
    notice->m_deleteCopy->hide();
    static_cast<QHBoxLayout*>(notice->layout())->insertWidget(notice->layout()->indexOf(notice->m_details),
                                                               notice->m_deleteCopy);
    connect(notice->m_deleteCopy, &QPushButton::clicked, &store, [&store] { store.deleteDataFileConflictCopy(); });
    connect(&store, &AmbrelStore::dataFolderProblemChanged, notice,
            [notice, &store] { notice->showDataFolderNotice(store); });
    notice->showDataFolderNotice(store);
    return notice;
}

void MemoryModeNotice::showDataFolderNotice(const AmbrelStore& store) {
    const std::optional<QString> text = store.dataFolderNotice();
    if (text)
        setText(*text);
    if (m_deleteCopy)
        m_deleteCopy->setVisible(!store.dataFolderProblem() && store.canDeleteDataFileConflictCopy());
    setVisible(text.has_value());
}
