/*
 * Gives view tests a store whose time and content they control. The constructor hands one clock to
 * the store and lets its queued events run. capture, project and candidate only build values; a
 * capture or project reaches the store when put writes it to the repository and reloads. Built
 * records take their times from the same clock, so they agree with the store's idea of now.
 */
#pragma once

#include "app/stores/StoreTestSupport.h"
#include "language/Localization.h"
#include "support/Clock.h"
#include "support/Ids.h"

#include <QCoreApplication>

// A demo store in memory (no data file, rule parsing only) at a fixed time,
// with helpers that put captures straight into it.
class CaptureViewFixture {
public:
    CaptureViewFixture()
        : clock(std::make_shared<FixedClock>(QDateTime(QDate(2026, 9, 15), QTime(1, 0), Qt::UTC))) {
        AmbrelStoreServices services;
        services.settings = std::make_shared<MemorySettings>();
        services.clock = clock;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services);
        settle();
    }

    // Needs a live QCoreApplication. Repeating the pass gives events posted by earlier handlers a
    // chance to run, and the fixed count of 20 keeps it from looping forever.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    AmbrelCapture capture(const QString& rawText, CaptureStatus status,
                          QList<CaptureRouteCandidate> candidates = {}) const {
        AmbrelCapture c = AmbrelCapture::received(std::nullopt, rawText, TaskSource::macText, clock->now(),
                                                  clock->now());
        c.status = status;
        c.routeCandidates = std::move(candidates);
        return c;
    }

    void put(const AmbrelCapture& capture) {
        AmbrelStoreTestAccess::repository(*store).upsert(capture);
        store->reload();
    }
    void put(const AmbrelProject& project) {
        AmbrelStoreTestAccess::repository(*store).upsert(project);
        store->reload();
    }

    // The owner and cycle ids are read from the store, so the project belongs to the owner and
    // stage the store is working with.
    AmbrelProject project(const QString& title) const {
        AmbrelProject p;
        p.id = Ids::newId();
        p.ownerID = AmbrelStoreTestAccess::ownerID(*store);
        p.cycleID = AmbrelStoreTestAccess::stage(*store).id;
        p.title = title;
        p.outcome = title;
        p.createdAt = p.updatedAt = clock->now();
        return p;
    }

    // Only the fields that fit the type are filled; a note, for example, gets none.
    static CaptureRouteCandidate candidate(CaptureCandidateType type, const QString& title,
                                           std::optional<QUuid> projectID = std::nullopt) {
        CaptureRouteCandidate c(Ids::newId(), type, title, std::nullopt, std::nullopt, std::nullopt, projectID, 0.9,
                                title);
        if (type == CaptureCandidateType::project)
            c.projectFields = CaptureProjectFields(title + QStringLiteral(" outcome"));
        if (type == CaptureCandidateType::task)
            c.taskFields = CaptureTaskFields(TaskDomain::work);
        if (type == CaptureCandidateType::waiting)
            c.waitingFields = CaptureWaitingFields(title, std::nullopt);
        return c;
    }

    std::shared_ptr<FixedClock> clock;
    std::unique_ptr<AmbrelStore> store;
};

// Switches the interface language for one scope.
class LanguageScope {
public:
    explicit LanguageScope(AppLanguage language) { AmbrelLocalization::setPreference(language, false); }
    // Sets Chinese whatever was active before, so an inner scope that ends does not bring back an
    // outer scope's language.
    ~LanguageScope() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }
};
