#pragma once

#include "support/Ids.h"

#include <QString>
#include <QUuid>

// One labelled line of evidence under an advice entry; each value has its
// own fresh identity.
struct AdviceEvidence {
    QUuid id;
    QString label;
    QString detail;

    AdviceEvidence(QString label, QString detail)
        : id(Ids::newId()), label(std::move(label)), detail(std::move(detail)) {}
};
