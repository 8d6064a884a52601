#pragma once

#include "domain/AmbrelStage.h"
#include "models/AmbrelAdvice.h"
#include "models/AmbrelLaunchMode.h"
#include "repository/FileAmbrelRepository.h"
#include "support/Clock.h"

#include <QList>
#include <QUuid>
#include <memory>

// The fixed data set of the demo modes, held in memory only, so a demo run
// never reaches the disk and every launch starts from the same set.
namespace SyntheticAmbrelFixtures {

QUuid ownerID();
QUuid stageID();
// 2026-09-15 09:00 in Shanghai; every date of the set but the focus
// session's derives from it.
QDateTime anchor();

struct DemoSet {
    std::unique_ptr<FileAmbrelRepository> repository;
    AmbrelStage stage;
    QList<AmbrelAdvice> advice;
};

// The stage alone for every mode but syntheticHome, which gets the whole
// planning world. Texts are looked up in the language in effect now. The focus
// session started 20 minutes before `clock`'s now. Passes on the first
// repository error unchanged.
DemoSet makeRepository(AmbrelLaunchMode mode, const Clock& clock = *Clock::system());

// The number of inbox captures the demo's advice names.
inline constexpr int adviceInboxCount = 4;
// Words the advice's reason and its inbox evidence for `inboxCount`
// captures in the inbox, in the language in effect now.
void recountInbox(AmbrelAdvice& advice, int inboxCount);

} // namespace SyntheticAmbrelFixtures
