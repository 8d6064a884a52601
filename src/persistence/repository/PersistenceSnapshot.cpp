#include "repository/PersistenceSnapshot.h"
#include "repository/DataFileLayout.h"
#include "repository/DataFileText.h"
#include "support/FastJson.h"
#include "support/HugePages.h"
#include "support/Json.h"

#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Runs `count` jobs on up to `maxThreads` threads (the calling one included)
// and throws the failure of the lowest-numbered job that failed.
void runJobs(size_t count, const std::function<void(size_t)>& job, size_t maxThreads = 8) {
    std::vector<std::exception_ptr> errors(count);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t j = next++; j < count; j = next++) {
            try {
                job(j);
            } catch (...) {
                errors[j] = std::current_exception();
            }
        }
    };
    const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), maxThreads, count});
    {
        std::vector<std::jthread> helpers;
        try {
            for (size_t t = 1; t < threads; ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one share the jobs.
        }
        work();
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

// As runJobs, but where the fast reader stepped aside anywhere, Qt reads the
// whole file and its failure is the one that counts.
// Reading is bound by fresh memory more than by the processor: past four
// threads the open takes no less time, only more processor time.
void runReadJobs(size_t count, const std::function<void(size_t)>& job) {
    std::vector<std::exception_ptr> errors(count);
    runJobs(
        count,
        [&](size_t j) {
            try {
                job(j);
            } catch (const Json::FastPathRefused&) {
                throw;
            } catch (...) {
                errors[j] = std::current_exception();
            }
        },
        4);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

constexpr qsizetype sliceSize = 256;

template <typename T> QJsonArray encodeAll(const QList<T>& records) {
    const qsizetype n = records.size();
    if (n <= sliceSize) {
        QJsonArray array;
        for (const T& record : records)
            array.append(record.toJson());
        return array;
    }
    // Encoding a record costs far more than appending it: slices are encoded
    // on several threads and appended in order.
    const size_t count = size_t((n + sliceSize - 1) / sliceSize);
    std::vector<QList<QJsonObject>> slices(count);
    runJobs(count, [&](size_t k) {
        const qsizetype from = qsizetype(k) * sliceSize, to = std::min(n, from + sliceSize);
        slices[k].reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            slices[k].append(records.at(i).toJson());
    });
    QJsonArray array;
    for (const QList<QJsonObject>& slice : slices)
        for (const QJsonObject& object : slice)
            array.append(object);
    return array;
}

// A record to be overwritten by the one read, made without drawing an identifier.
template <typename T>
concept HasPlaceholder = std::is_constructible_v<T, Ids::Unset> || std::is_default_constructible_v<T>;
template <HasPlaceholder T> T placeholder() {
    if constexpr (std::is_constructible_v<T, Ids::Unset>)
        return T(Ids::unset);
    else
        return T();
}

// Reads each element `i` of [from, to) with `read(reader, i)`. After an element fails,
// the rest are still parsed, only not read: where the parser refuses one, a
// reading of the whole file with Qt fails before it reads any record, so that
// refusal has to come out ahead of the failure met first.
template <typename At, typename Read> void readRange(const At& at, qsizetype from, qsizetype to, Read&& read) {
    for (qsizetype i = from; i < to; ++i) {
        try {
            at(i, [&](Json::Reader& reader) { read(reader, i); });
        } catch (const Json::FastPathRefused&) {
            throw;
        } catch (...) {
            for (qsizetype rest = i + 1; rest < to; ++rest) {
                try {
                    at(rest, [](Json::Reader&) {});
                } catch (const Json::FastPathRefused&) {
                    throw;
                } catch (...) {
                    // Only a refusal counts here.
                }
            }
            throw;
        }
    }
}

// Reading a record costs far more than parsing its text, so the arrays are
// read in slices on several threads; the slices are put back in order.
class SliceReader {
public:
    // From Qt's values.
    template <typename T>
    void schedule(const QJsonObject& o, const QString& key, QList<T>& target, QList<bool>* canonical) {
        const auto value = Json::optional(o, key);
        if (!value)
            return;
        if (!value->isArray()) {
            // Failed in its turn, so that a bad record of an earlier array
            // is still the failure reported.
            m_jobs.push_back([value = *value, key] { Json::toArray(value, key); });
            return;
        }
        const QJsonArray array = value->toArray();
        scheduleSlices(key, array.size(), target, canonical, [array, key](qsizetype i, auto&& read) {
            const QJsonValue element = array.at(i);
            if (!element.isObject())
                throw JsonDecodeError(key + u'[' + QString::number(i) + u']' +
                                      QStringLiteral(": expected an object"));
            Json::Reader reader(element.toObject());
            read(reader);
        });
    }

    // From the SIMD parser's values (the document outlives the run).
    template <typename T>
    void schedule(const Json::FastValue& root, const QString& key, QList<T>& target, QList<bool>* canonical) {
        const auto value = Json::member(root, key.toStdString());
        if (!value || value->type() == Json::FastValue::Type::null)
            return;
        if (value->type() != Json::FastValue::Type::array) {
            m_jobs.push_back([value = *value, key] { Json::toArray(value.toQt(), key); });
            return;
        }
        auto elements = std::make_shared<std::vector<Json::FastValue>>();
        elements->reserve(size_t(Json::elementCount(*value)));
        Json::forEachElement(*value, [&](const Json::FastValue& e) { elements->push_back(e); });
        scheduleSlices(key, qsizetype(elements->size()), target, canonical,
                       [elements, key](qsizetype i, auto&& read) {
                           const Json::FastValue& element = (*elements)[size_t(i)];
                           if (element.type() != Json::FastValue::Type::object)
                               throw JsonDecodeError(key + u'[' + QString::number(i) + u']' +
                                                     QStringLiteral(": expected an object"));
                           Json::Reader reader(element);
                           read(reader);
                       });
    }

    // Each record from its own bytes (`spans` into `base`, which has the
    // parser's padding readable past every record).
    template <typename T>
    void schedule(const char* base, const QList<DataFileLayout::Span>& spans, QList<T>& target,
                  QList<bool>* canonical) {
        const DataFileLayout::Span* at = spans.constData();
        scheduleSlices(QString(), spans.size(), target, canonical, [base, at](qsizetype i, auto&& read) {
            const std::optional<Json::FastValue> element =
                Json::FastDocument::parsePiece(base + at[i].offset, size_t(at[i].size));
            if (!element || element->type() != Json::FastValue::Type::object)
                throw Json::FastPathRefused();
            // The layout has checked every object's keys: strictly ascending
            // bytes, none with an escape or a character beyond U+FFFF.
            Json::Reader reader(*element, Json::Reader::KeyOrder::known);
            read(reader);
        });
    }

    // Throws the first failure in array order, as a serial read would.
    void run() {
        runReadJobs(m_jobs.size(), [&](size_t j) { m_jobs[j](); });
        for (const auto& join : m_joins)
            join();
    }

private:
    // `at(i, read)` calls `read(Json::Reader&)` with a reader of element `i`.
    template <typename T, typename At>
    void scheduleSlices(const QString& key, qsizetype n, QList<T>& target, QList<bool>* canonical, At at) {
        Q_UNUSED(key);
        // Room for records added later, or the first one would move every
        // record to a new block; room never used costs no memory pages.
        target.reserve(n + n / 4 + 16);
        if constexpr (!HasPlaceholder<T>) {
            scheduleSlicesToJoin(n, target, canonical, at);
        } else {
            // Each record is read straight into its place.
            HugePages::advise(target.data(), size_t(n) * sizeof(T));
            target.fill(placeholder<T>(), n);
            T* out = target.data();
            bool* flags = nullptr;
            if (canonical) {
                canonical->resize(n);
                flags = canonical->data();
            }
            const qsizetype count = (n + sliceSize - 1) / sliceSize;
            for (qsizetype k = 0; k < count; ++k)
                m_jobs.push_back([at, k, n, out, flags] {
                    const qsizetype from = k * sliceSize, to = std::min(n, from + sliceSize);
                    readRange(at, from, to, [&](Json::Reader& reader, qsizetype i) {
                        out[i] = T::fromJson(reader);
                        if (flags)
                            flags[i] = reader.canonical();
                    });
                });
        }
    }

    // For records that cannot be made ahead: read in slices, joined in order.
    template <typename T, typename At>
    void scheduleSlicesToJoin(qsizetype n, QList<T>& target, QList<bool>* canonical, At at) {
        const qsizetype count = (n + sliceSize - 1) / sliceSize;
        auto slices = std::make_shared<std::vector<QList<T>>>(count);
        bool* flags = nullptr;
        if (canonical) {
            canonical->resize(n);
            flags = canonical->data();
        }
        for (qsizetype k = 0; k < count; ++k)
            m_jobs.push_back([at, slices, k, n, flags] {
                QList<T>& slice = (*slices)[k];
                const qsizetype from = k * sliceSize, to = std::min(n, from + sliceSize);
                slice.reserve(to - from);
                readRange(at, from, to, [&](Json::Reader& reader, qsizetype i) {
                    slice.append(T::fromJson(reader));
                    if (flags)
                        flags[i] = reader.canonical();
                });
            });
        m_joins.push_back([slices, &target] {
            for (QList<T>& slice : *slices)
                target.append(std::move(slice));
        });
    }

    std::vector<std::function<void()>> m_jobs;
    std::vector<std::function<void()>> m_joins;
};

} // namespace

QString PersistenceSnapshot::key(Slot slot) {
    switch (slot) {
    case stagesSlot:
        return QStringLiteral("stages");
    case tasksSlot:
        return QStringLiteral("tasks");
    case capturesSlot:
        return QStringLiteral("captures");
    case operationsSlot:
        return QStringLiteral("operations");
    case goalsSlot:
        return QStringLiteral("goals");
    case projectsSlot:
        return QStringLiteral("projects");
    case contextRecordsSlot:
        return QStringLiteral("contextRecords");
    case focusSessionsSlot:
        return QStringLiteral("focusSessions");
    case reviewsSlot:
        return QStringLiteral("reviews");
    case relationsSlot:
        return QStringLiteral("relations");
    case agentProgressRecordsSlot:
        return QStringLiteral("agentProgressRecords");
    case agentTaskLinksSlot:
        return QStringLiteral("agentTaskLinks");
    }
    return QString();
}

QJsonArray PersistenceSnapshot::encodedArray(Slot slot) const {
    switch (slot) {
    case stagesSlot:
        return encodeAll(stages);
    case tasksSlot:
        return encodeAll(tasks);
    case capturesSlot:
        return encodeAll(captures);
    case operationsSlot:
        return encodeAll(operations);
    case goalsSlot:
        return encodeAll(goals);
    case projectsSlot:
        return encodeAll(projects);
    case contextRecordsSlot:
        return encodeAll(contextRecords);
    case focusSessionsSlot:
        return encodeAll(focusSessions);
    case reviewsSlot:
        return encodeAll(reviews);
    case relationsSlot:
        return encodeAll(relations);
    case agentProgressRecordsSlot:
        return encodeAll(agentProgressRecords);
    case agentTaskLinksSlot:
        return encodeAll(agentTaskLinks);
    }
    return QJsonArray();
}

QJsonObject PersistenceSnapshot::toJson() const {
    QJsonObject o;
    for (int i = 0; i < slotCount; ++i)
        o.insert(key(Slot(i)), encodedArray(Slot(i)));
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    if (!history.isEmpty())
        o.insert(QStringLiteral("revisions"), history.toJson(keys()));
    return o;
}

const std::array<QString, PersistenceSnapshot::slotCount>& PersistenceSnapshot::keys() {
    static const auto made = [] {
        std::array<QString, slotCount> out;
        for (int i = 0; i < slotCount; ++i)
            out[size_t(i)] = key(Slot(i));
        return out;
    }();
    return made;
}

namespace {

std::optional<QJsonValue> member(const QJsonObject& o, const QString& key) {
    return Json::optional(o, key);
}

std::optional<QJsonValue> member(const Json::FastValue& root, const QString& key) {
    const auto value = Json::member(root, key.toStdString());
    if (!value || value->type() == Json::FastValue::Type::null)
        return std::nullopt;
    return value->toQt();
}

template <typename Source>
PersistenceSnapshot readSnapshot(const Source& o, PersistenceSnapshot::Canonical* canonical) {
    using S = PersistenceSnapshot;
    S s;
    const QString version = QStringLiteral("schemaVersion");
    if (const auto v = member(o, version))
        s.schemaVersion = Json::toInt64(*v, version);
    if (const auto h = member(o, QStringLiteral("revisions")); h && h->isObject())
        s.history = FileHistory::fromJson(h->toObject(), S::keys());
    SliceReader reader;
    const auto flags = [canonical](S::Slot slot) { return canonical ? &(*canonical)[slot] : nullptr; };
    reader.schedule(o, S::key(S::stagesSlot), s.stages, flags(S::stagesSlot));
    reader.schedule(o, S::key(S::tasksSlot), s.tasks, flags(S::tasksSlot));
    reader.schedule(o, S::key(S::capturesSlot), s.captures, flags(S::capturesSlot));
    reader.schedule(o, S::key(S::operationsSlot), s.operations, flags(S::operationsSlot));
    reader.schedule(o, S::key(S::goalsSlot), s.goals, flags(S::goalsSlot));
    reader.schedule(o, S::key(S::projectsSlot), s.projects, flags(S::projectsSlot));
    reader.schedule(o, S::key(S::contextRecordsSlot), s.contextRecords, flags(S::contextRecordsSlot));
    reader.schedule(o, S::key(S::focusSessionsSlot), s.focusSessions, flags(S::focusSessionsSlot));
    reader.schedule(o, S::key(S::reviewsSlot), s.reviews, flags(S::reviewsSlot));
    reader.schedule(o, S::key(S::relationsSlot), s.relations, flags(S::relationsSlot));
    reader.schedule(o, S::key(S::agentProgressRecordsSlot), s.agentProgressRecords,
                    flags(S::agentProgressRecordsSlot));
    reader.schedule(o, S::key(S::agentTaskLinksSlot), s.agentTaskLinks, flags(S::agentTaskLinksSlot));
    reader.run();
    return s;
}

} // namespace

PersistenceSnapshot PersistenceSnapshot::fromJson(const QJsonObject& o, Canonical* canonical) {
    return readSnapshot(o, canonical);
}

namespace {

PersistenceSnapshot readRecords(const QByteArray& bytes, const DataFileLayout& layout,
                                PersistenceSnapshot::Canonical& canonical) {
    using S = PersistenceSnapshot;
    S s;
    s.schemaVersion = layout.schemaVersion;
    SliceReader reader;
    const char* base = bytes.constData();
    if (layout.history) {
        // Each entry stays as the file holds it until it is asked for.
        s.history = FileHistory::lent(bytes, *layout.history);
    } else if (layout.revisions) {
        // Lenient as the history is read anywhere: what does not read is
        // skipped, never the file.
        const QByteArray text = QByteArray::fromRawData(base + layout.revisions->offset, layout.revisions->size);
        s.history = FileHistory::fromJson(QJsonDocument::fromJson(text).object(), S::keys());
    }
    const auto slot = [&](S::Slot k, auto& target) {
        reader.schedule(base, layout.records[k], target, &canonical[k]);
    };
    slot(S::stagesSlot, s.stages);
    slot(S::tasksSlot, s.tasks);
    slot(S::capturesSlot, s.captures);
    slot(S::operationsSlot, s.operations);
    slot(S::goalsSlot, s.goals);
    slot(S::projectsSlot, s.projects);
    slot(S::contextRecordsSlot, s.contextRecords);
    slot(S::focusSessionsSlot, s.focusSessions);
    slot(S::reviewsSlot, s.reviews);
    slot(S::relationsSlot, s.relations);
    slot(S::agentProgressRecordsSlot, s.agentProgressRecords);
    slot(S::agentTaskLinksSlot, s.agentTaskLinks);
    reader.run();
    return s;
}

} // namespace

PersistenceSnapshot PersistenceSnapshot::fromBytes(const QByteArray& bytes, Canonical* canonical,
                                                   const DataFileLayout* layout) {
    // The layout has checked the document around the records; each record is
    // checked by the parser as it is read.
    if (layout && bytes.capacity() - bytes.size() >= Json::FastDocument::padding) {
        try {
            Canonical flags;
            PersistenceSnapshot s = readRecords(bytes, *layout, flags);
            if (canonical)
                *canonical = std::move(flags);
            return s;
        } catch (const Json::FastPathRefused&) {
            // Read below as a whole.
        }
    }
    if (const auto document = Json::FastDocument::parse(bytes)) {
        // Anything but an object is left to Qt, whose error is the one reported.
        const Json::FastValue root = document->root();
        if (root.type() == Json::FastValue::Type::object && Json::hasSortedKeys(root)) {
            try {
                Canonical flags;
                PersistenceSnapshot s = readSnapshot(root, &flags);
                if (canonical)
                    *canonical = std::move(flags);
                return s;
            } catch (const Json::FastPathRefused&) {
                // Read below as Qt reads it.
            }
        }
    }
    return fromJson(parseDocument(bytes), canonical);
}

QJsonObject PersistenceSnapshot::parseDocument(const QByteArray& bytes) {
    DataFileText::checkEncoding(bytes);
    QJsonObject object = Json::parseObject(bytes);
    DataFileText::checkUniqueKeys(bytes);
    return object;
}

namespace {

template <typename T> void encodeMissingOf(const QList<T>& records, QList<QByteArray>& bytes) {
    std::vector<qsizetype> missing;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes.at(i).isNull())
            missing.push_back(i);
    const size_t n = missing.size();
    if (n == 0)
        return;
    // Each job writes only its own elements; detached once here.
    QByteArray* out = bytes.data();
    const auto encode = [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j)
            out[missing[j]] = PersistenceSnapshot::recordBytes(records.at(missing[j]));
    };
    if (n <= size_t(sliceSize)) {
        encode(0, n);
        return;
    }
    runJobs((n + sliceSize - 1) / sliceSize,
            [&](size_t k) { encode(k * size_t(sliceSize), std::min(n, (k + 1) * size_t(sliceSize))); });
}

} // namespace

void PersistenceSnapshot::encodeMissing(Slot slot, QList<QByteArray>& bytes) const {
    switch (slot) {
    case stagesSlot:
        return encodeMissingOf(stages, bytes);
    case tasksSlot:
        return encodeMissingOf(tasks, bytes);
    case capturesSlot:
        return encodeMissingOf(captures, bytes);
    case operationsSlot:
        return encodeMissingOf(operations, bytes);
    case goalsSlot:
        return encodeMissingOf(goals, bytes);
    case projectsSlot:
        return encodeMissingOf(projects, bytes);
    case contextRecordsSlot:
        return encodeMissingOf(contextRecords, bytes);
    case focusSessionsSlot:
        return encodeMissingOf(focusSessions, bytes);
    case reviewsSlot:
        return encodeMissingOf(reviews, bytes);
    case relationsSlot:
        return encodeMissingOf(relations, bytes);
    case agentProgressRecordsSlot:
        return encodeMissingOf(agentProgressRecords, bytes);
    case agentTaskLinksSlot:
        return encodeMissingOf(agentTaskLinks, bytes);
    }
}

namespace {

// The members in key order, as QJsonDocument writes them.
constexpr PersistenceSnapshot::Slot membersBefore[] = {
    PersistenceSnapshot::agentProgressRecordsSlot,
    PersistenceSnapshot::agentTaskLinksSlot,
    PersistenceSnapshot::capturesSlot,
    PersistenceSnapshot::contextRecordsSlot,
    PersistenceSnapshot::focusSessionsSlot,
    PersistenceSnapshot::goalsSlot,
    PersistenceSnapshot::operationsSlot,
    PersistenceSnapshot::projectsSlot,
    PersistenceSnapshot::relationsSlot,
    PersistenceSnapshot::reviewsSlot};
constexpr PersistenceSnapshot::Slot membersAfter[] = {PersistenceSnapshot::stagesSlot,
                                                      PersistenceSnapshot::tasksSlot};

// `,"key":[` for each array, made once: pieces of every write point into them.
const std::array<QByteArray, PersistenceSnapshot::slotCount>& memberHeads() {
    static const auto heads = [] {
        std::array<QByteArray, PersistenceSnapshot::slotCount> made;
        for (int i = 0; i < PersistenceSnapshot::slotCount; ++i)
            made[size_t(i)] = ",\"" + PersistenceSnapshot::key(PersistenceSnapshot::Slot(i)).toLatin1() + "\":[";
        return made;
    }();
    return heads;
}

QByteArray versionMember(qint64 schemaVersion) {
    return ",\"schemaVersion\":" + QByteArray::number(schemaVersion);
}

// Hands `sink` the whole file, piece by piece, in order. Both ways of writing
// go through here, so they cannot come to differ.
template <typename Sink>
void forEachPiece(const QList<QByteArray> (&records)[PersistenceSnapshot::slotCount],
                  const QList<QByteArrayView>& revisions, QByteArrayView version, Sink&& sink) {
    const auto& heads = memberHeads();
    bool firstMember = true;
    const auto member = [&](PersistenceSnapshot::Slot slot) {
        const QByteArrayView head(heads[size_t(slot)]);
        if (firstMember) {
            sink(QByteArrayView("{"));
            sink(head.sliced(1));
            firstMember = false;
        } else {
            sink(head);
        }
        bool first = true;
        for (const QByteArray& bytes : records[slot]) {
            if (!first)
                sink(QByteArrayView(","));
            first = false;
            sink(QByteArrayView(bytes));
        }
        sink(QByteArrayView("]"));
    };
    for (const auto slot : membersBefore)
        member(slot);
    for (const QByteArrayView piece : revisions)
        sink(piece);
    sink(version);
    for (const auto slot : membersAfter)
        member(slot);
    sink(QByteArrayView("}"));
}

} // namespace

QByteArray PersistenceSnapshot::revisionsMember(const FileHistory& history) {
    QList<QByteArrayView> pieces;
    history.appendPieces(keys(), pieces);
    QByteArray out;
    for (const QByteArrayView piece : std::as_const(pieces))
        out += piece;
    return out;
}

void PersistenceSnapshot::document(qint64 schemaVersion, const QList<QByteArray> (&records)[slotCount],
                                   QByteArray& out, const FileHistory& history) {
    const QByteArray version = versionMember(schemaVersion);
    QList<QByteArrayView> revisions;
    history.appendPieces(keys(), revisions);
    qsizetype size = 64 + version.size();
    for (const QByteArrayView piece : std::as_const(revisions))
        size += piece.size();
    for (int i = 0; i < slotCount; ++i) {
        size += key(Slot(i)).size() + 6;
        for (const QByteArray& bytes : records[i])
            size += bytes.size() + 1;
    }
    out.resize(0);
    out.reserve(size);
    forEachPiece(records, revisions, version, [&](QByteArrayView piece) { out.append(piece); });
}

void PersistenceSnapshot::documentPieces(qint64 schemaVersion, const QList<QByteArray> (&records)[slotCount],
                                         QList<QByteArrayView>& pieces, QByteArray& version,
                                         const FileHistory& history) {
    version = versionMember(schemaVersion);
    qsizetype count = 16 + (history.isEmpty() ? 0 : history.pieceCount());
    for (int i = 0; i < slotCount; ++i)
        count += 2 * records[i].size() + 2;
    pieces.resize(0);
    pieces.reserve(count);
    // The history's pieces go in place: forEachPiece hands them on in order.
    QList<QByteArrayView> revisions;
    history.appendPieces(keys(), revisions);
    forEachPiece(records, revisions, version, [&](QByteArrayView piece) {
        // Records and entries lent from the file that lie there side by side,
        // a comma apart, go as one piece: a file read and changed in one
        // place is written in a few pieces, not one per record.
        const qsizetype n = pieces.size();
        if (n >= 2 && pieces.at(n - 1) == QByteArrayView(",")) {
            const QByteArrayView before = pieces.at(n - 2);
            // One byte past a piece is still its buffer's: the file's, or
            // the terminating zero of a QByteArray or a literal.
            if (!before.isEmpty() && !piece.isEmpty() && before.data() + before.size() + 1 == piece.data() &&
                before.data()[before.size()] == ',') {
                pieces[n - 2] = QByteArrayView(before.data(), before.size() + 1 + piece.size());
                pieces.removeLast();
                return;
            }
        }
        pieces.append(piece);
    });
}

bool operator==(const PersistenceSnapshot& a, const PersistenceSnapshot& b) {
    return a.schemaVersion == b.schemaVersion && a.stages == b.stages && a.tasks == b.tasks &&
           a.captures == b.captures && a.operations == b.operations && a.goals == b.goals &&
           a.projects == b.projects && a.contextRecords == b.contextRecords &&
           a.focusSessions == b.focusSessions && a.reviews == b.reviews && a.relations == b.relations &&
           a.agentProgressRecords == b.agentProgressRecords && a.agentTaskLinks == b.agentTaskLinks &&
           a.history == b.history;
}
