/*
 * Converts a memory excerpt to and from JSON and compares two excerpts. toJson and fromJson share
 * the keys id, title and text, which must stay in step for a round trip.
 */
#include "planning/CodexMemoryExcerpt.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

CodexMemoryExcerpt::CodexMemoryExcerpt(QString id, QString title, QString text)
    : id(std::move(id)), title(std::move(title)), text(std::move(text)) {}

QJsonObject CodexMemoryExcerpt::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("text"), text);
    return o;
}

CodexMemoryExcerpt CodexMemoryExcerpt::fromJson(const QJsonObject& o) {
    return CodexMemoryExcerpt(Json::requiredString(o, QStringLiteral("id")),
                              Json::requiredString(o, QStringLiteral("title")),
                              Json::requiredString(o, QStringLiteral("text")));
}

// Written by hand because texts are compared through sameText rather than QString's own operator;
// a field added to the struct has to be added here as well, or differences in it go unnoticed.
bool operator==(const CodexMemoryExcerpt& a, const CodexMemoryExcerpt& b) {
    using RecordEquality::sameText;
    return sameText(a.id, b.id) && sameText(a.title, b.title) && sameText(a.text, b.text);
}
