// Quick capture: the raw text is stored first, then parsed in the background.
#include "capture/CaptureWorkflow.h"
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
#include "stores/NoteJournal.h"
#include "support/PrivateFiles.h"
#include "support/Text.h"

#include <QFile>
#include <QFileInfo>

void AmbrelStore::submitCapture() {
    const QString text = Text::trimmed(m_composerText);
    if (text.isEmpty())
        return;
    const ChangeBatch batch(*this);
    const QDateTime now = m_clock->now();
    const AmbrelCapture capture = AmbrelCapture::received(m_stage.id, text, TaskSource::macText, now, now);
    try {
        CaptureWorkflow check(capture);
        // A batch puts the repository's memory back when the write fails, so
        // a failed save leaves no capture behind to be duplicated by a retry.
        m_repository->performBatch([&] { m_repository->upsert(capture); });
    } catch (...) {
        setErrorMessage(L(QStringLiteral("记录失败：%@"), {ErrorDescription::current()}));
        return;
    }
    m_locallyCreatedCaptureIDs.insert(capture.id);
    setComposerText(QString());
    const bool written = !savePending();
    const bool awaitsWrite = !written && !m_runsInMemory;
    if (awaitsWrite) {
        m_capturesAwaitingSave.insert(capture.id, AwaitedSave{m_repository->changeCount(), false});
        if (m_unsavedCaptureNote)
            m_unsavedCaptureNote->add(capture);
    }
    reload();
    // Told once the list holds the capture: the state over all captures is
    // found among the newest then, not by walking every one.
    if (awaitsWrite)
        emit captureSaveStateChanged();
    beginAsyncParsing(capture.id);
    // Nothing reaches the disk in memory mode; say so instead of "saved".
    // With others at work the line keeps counting them, this one included.
    const int atWork = int(m_parseActivities.size());
    auto wording = [inMemory = m_runsInMemory, atWork] {
        const QString saved = inMemory ? L(QStringLiteral("已记录，仅保存在本次运行的内存中"))
                                       : L(QStringLiteral("已安全保存"));
        if (atWork < 2)
            return saved;
        return L(QStringLiteral("%@。%@"), {saved, L(QStringLiteral("正在整理 %@ 条记录…"), {QString::number(atWork)})});
    };
    if (written) {
        setCaptureActivity(wording, false);
        return;
    }
    // "Saved" once the file holds it, while its parse is still at work; a
    // parse that has ended, or that has said what it is doing since, says
    // more than that.
    whenSaved(this, [this, wording, id = capture.id, shown = m_captureActivityLabel] {
        if (m_parseActivities.contains(id) && m_captureActivityLabel == shown)
            setCaptureActivity(wording, false);
    });
}

// A run killed before a capture's write landed left it in the note: put back
// as captured (to be split again), said once; the note lets go of it when
// this write lands. One the file holds was written after all.
void AmbrelStore::restoreUnsavedCaptures() {
    if (!m_unsavedCaptureNote)
        return;
    const QList<AmbrelCapture> noted = m_unsavedCaptureNote->earlier();
    if (noted.isEmpty())
        return;
    QSet<QUuid> held;
    for (const AmbrelCapture& capture : m_repository->fetchCaptures())
        held.insert(capture.id);
    QSet<QUuid> written;
    QList<AmbrelCapture> lost;
    const QDateTime now = m_clock->now();
    for (AmbrelCapture capture : noted) {
        if (held.contains(capture.id)) {
            written.insert(capture.id);
            continue;
        }
        capture.stageID = m_stage.id;
        capture.status = CaptureStatus::received;
        capture.updatedAt = now;
        lost.append(capture);
    }
    m_unsavedCaptureNote->forget(written);
    if (lost.isEmpty())
        return;
    try {
        m_repository->performBatch([&] {
            for (const AmbrelCapture& capture : std::as_const(lost))
                m_repository->upsert(capture);
        });
    } catch (...) {
        // They stay noted for the next start; this one's notice says why.
        qCWarning(logger()) << "could not put back the captures of an earlier run:" << ErrorDescription::current();
        return;
    }
    for (const AmbrelCapture& capture : std::as_const(lost)) {
        m_locallyCreatedCaptureIDs.insert(capture.id);
        m_capturesAwaitingSave.insert(capture.id, AwaitedSave{m_repository->changeCount(), false});
    }
    const QString said = L(QStringLiteral("上次退出前有 %@ 条记录没有写入数据文件，已放回待整理。"), {QString::number(lost.size())});
    m_errorMessage = m_errorMessage ? *m_errorMessage + QLatin1Char(' ') + said : said;
}

void AmbrelStore::noteInterruptedEdits(const QList<InterruptedWorkNote::Entry>& edits) {
    if (!m_interruptedWorkNote)
        return;
    for (const InterruptedWorkNote::Entry& edit : edits)
        m_interruptedWorkNote->add(edit);
}

// What an earlier run could not keep is said once, never undone in silence:
// a confirmation whose write did not land (its capture waits for review
// again), an editor's text the run ended on.
void AmbrelStore::sayInterruptedWork() {
    if (!m_interruptedWorkNote)
        return;
    const QList<InterruptedWorkNote::Entry> entries = m_interruptedWorkNote->takeEarlier();
    if (entries.isEmpty())
        return;
    QHash<QUuid, CaptureStatus> statuses;
    for (const AmbrelCapture& capture : m_repository->fetchCaptures())
        statuses.insert(capture.id, capture.status);
    QStringList said;
    for (const InterruptedWorkNote::Entry& entry : entries) {
        if (entry.kind == QLatin1String("confirmation")) {
            const auto status = statuses.constFind(entry.id);
            // Written after all, or gone since: nothing was undone.
            if (status == statuses.cend() || *status == CaptureStatus::committed)
                continue;
            said.append(L(QStringLiteral("上次退出前确认的记录“%@”没有写入数据文件，它仍在收集箱中待确认，请再确认一次。"),
                          {entry.subject}));
        } else if (entry.kind == QLatin1String("task")) {
            said.append(L(QStringLiteral("上次 Ambrel 结束时，待办“%@”的编辑还没有保存，没有保留；当时输入的标题是“%@”。"),
                          {entry.subject, entry.typed}));
        } else if (entry.kind == QLatin1String("candidate")) {
            said.append(L(QStringLiteral("上次 Ambrel 结束时，候选项“%@”的编辑还没有保存，没有保留；当时输入的标题是“%@”。"),
                          {entry.subject, entry.typed}));
        }
    }
    if (said.isEmpty())
        return;
    const QString text = said.join(QLatin1Char(' '));
    m_errorMessage = m_errorMessage ? *m_errorMessage + QLatin1Char(' ') + text : text;
}

namespace {

QString captureDraftPath(const QString& dataFileLocation) {
    return NoteJournal::pathFor(dataFileLocation, QStringLiteral("capture-draft"));
}

} // namespace

// Only a run that writes its data file keeps the draft: in memory, or with a
// folder that refuses writes, the quit question names the text instead, and
// Discard loses it as it says.
void AmbrelStore::keepCaptureDraft() {
    if (!m_interruptedWorkNote || m_runsInMemory || m_dataFolderProblem)
        return;
    const QString path = captureDraftPath(m_dataFileLocation);
    if (Text::isBlank(m_composerText)) {
        QFile::remove(path);
        return;
    }
    if (const auto failure = PrivateFiles::makeFolder(QFileInfo(path).path()))
        qCWarning(logger) << "could not keep the capture field's text in" << failure->path << ":" << failure->reason;
    else if (const auto failure = PrivateFiles::writeFile(path, m_composerText.toUtf8()))
        qCWarning(logger) << "could not keep the capture field's text in" << failure->path << ":" << failure->reason;
}

// Put back once, into an empty field, and said, so that nobody wonders
// where the text came from.
void AmbrelStore::restoreCaptureDraft() {
    if (!m_interruptedWorkNote || m_runsInMemory)
        return;
    QFile file(captureDraftPath(m_dataFileLocation));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A field's worth: anything larger is no draft of ours.
    constexpr qint64 largestDraft = 1024 * 1024;
    const QString text = file.size() <= largestDraft ? QString::fromUtf8(file.readAll()) : QString();
    file.close();
    if (Text::isBlank(text) || !Text::isBlank(m_composerText))
        return;
    if (!file.remove())
        return; // it would come back at every start
    m_composerText = text;
    // News, not a problem: said where the field is (the composer's status
    // line, which a screen reader hears), not in a dialog to dismiss.
    setCaptureActivity([] { return L(QStringLiteral("上次退出时输入框中的文字已放回输入框。")); }, false);
}

void AmbrelStore::retry(const QUuid& captureID) {
    beginAsyncParsing(captureID);
}

void AmbrelStore::resumePendingCaptures() {
    for (const AmbrelCapture& capture : std::as_const(m_captures))
        if (capture.status == CaptureStatus::received || capture.status == CaptureStatus::parsing)
            beginAsyncParsing(capture.id);
}

void AmbrelStore::continueClarification(const QUuid& captureID, const QMap<QString, QString>& answers) {
    const auto found = std::find_if(m_captures.cbegin(), m_captures.cend(),
                                    [&](const AmbrelCapture& c) { return c.id == captureID; });
    if (found == m_captures.cend() || found->status != CaptureStatus::needsClarification)
        return;
    QSet<QString> questionIDs;
    for (const CaptureClarificationQuestion& question : found->clarificationQuestions)
        questionIDs.insert(question.id);

    QMap<QString, QString> kept;
    for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer) {
        const QString trimmed = Text::trimmed(answer.value());
        if (questionIDs.contains(answer.key()) && !trimmed.isEmpty() && Text::graphemeCount(trimmed) <= 500)
            kept.insert(answer.key(), trimmed);
    }
    if (QSet<QString>(kept.keyBegin(), kept.keyEnd()) != questionIDs) {
        setErrorMessage(L(QStringLiteral("请回答每个问题，每条不超过 500 字。")));
        return;
    }

    AmbrelCapture capture = *found;
    for (auto answer = kept.cbegin(); answer != kept.cend(); ++answer)
        capture.clarificationAnswers.insert(answer.key(), answer.value());
    capture.updatedAt = m_clock->now();
    try {
        m_repository->performBatch([&] { m_repository->upsert(capture); });
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存补充回答失败，原始记录仍已保留。")));
        return;
    }
    reload();
    beginAsyncParsing(captureID);
}
