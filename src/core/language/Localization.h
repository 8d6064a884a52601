#pragma once

#include <QString>
#include <QStringList>

// Every visible text passes through L: the key is the Chinese source text;
// "%@" placeholders take the arguments in order.
QString L(const QString& key, const QStringList& arguments = {});
