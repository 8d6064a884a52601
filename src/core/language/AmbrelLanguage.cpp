/*
 * Mirrors the preferred language for the interface, passing changes to AmbrelLocalization and
 * signalling afterwards.
 */
#include "language/AmbrelLanguage.h"

AmbrelLanguage::AmbrelLanguage(QObject* parent)
    : QObject(parent), m_preferred(AmbrelLocalization::preference()) {}

AmbrelLanguage& AmbrelLanguage::shared() {
    static AmbrelLanguage instance;
    return instance;
}

ResolvedLanguage AmbrelLanguage::resolved() const {
    return AmbrelLocalization::resolved();
}

void AmbrelLanguage::select(AppLanguage language) {
    // Compares with the copy held here, taken at construction or by the last select().
    if (language == m_preferred)
        return;
    m_preferred = language;
    AmbrelLocalization::setPreference(language, true);
    ++m_revision;
    emit preferredChanged(m_preferred);
    emit revisionChanged(m_revision);
}
