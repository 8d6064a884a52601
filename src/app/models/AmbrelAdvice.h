#pragma once

#include "models/AdviceEvidence.h"

#include <QList>
#include <QString>
#include <QUuid>

// An advice entry of the inspector, with its evidence in display order.
struct AmbrelAdvice {
    QUuid id;
    QString text;
    QString reason;
    QList<AdviceEvidence> evidence;

    AmbrelAdvice(QString text, QString reason, QList<AdviceEvidence> evidence)
        : id(Ids::newId()), text(std::move(text)), reason(std::move(reason)), evidence(std::move(evidence)) {}
};
