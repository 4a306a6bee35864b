/*
 * Answers for a store with nothing behind it, so that a derived store overrides what it can really
 * do. Two parts hold logic that `SQLitePersist` builds on: the map from a type to its unique
 * field, and the rule that turns the stored "fork" text into the current generation.
 */
#include "store/persist/Persist.h"

namespace marlix {

Persist::Persist(QString name) : name_(std::move(name)) {}

Persist::~Persist() = default;

// A second call for the same type replaces its field name.
void Persist::setOnly(const QString& type, const QString& key) { typeToOnly_[type] = key; }

std::optional<QString> Persist::only(const QString& type) const
{
    const auto found = typeToOnly_.find(type);
    return found == typeToOnly_.end() ? std::nullopt : std::optional<QString>(found->second);
}

QList<QJsonObject> Persist::allDocuments() { return {}; }

QList<QJsonObject> Persist::documents(const QString&) { return {}; }

QList<QJsonObject> Persist::documents(const QString&, const QString&, const std::optional<QString>&) { return {}; }

std::optional<QJsonObject> Persist::firstDocument(const QString&, const QString&, const QString&) { return std::nullopt; }

QList<QJsonObject> Persist::forkDocuments() { return {}; }

QList<QJsonObject> Persist::forkServerMemories() { return {}; }

std::optional<QJsonObject> Persist::document(const QString&) { return std::nullopt; }

std::optional<QJsonObject> Persist::document(const QString&, const QString&) { return std::nullopt; }

std::optional<QString> Persist::refusal(const QJsonObject&) const { return std::nullopt; }

bool Persist::deleteDocument(const QString&) { return false; }

bool Persist::insertDocument(const QString&, const QJsonObject&) { return false; }

bool Persist::transaction(const std::function<bool()>& body)
{
    // The body still runs, so what it changes in memory stays changed although the answer is
    // false.
    if (body)
        (void)body();
    return false;
}

std::optional<SaveFailure> Persist::lastFailure() const { return std::nullopt; }

void Persist::wipe() {}

void Persist::wipeDocuments() {}

void Persist::printDatabase() {}

void Persist::printDocument(const QString&) {}

void Persist::printCensus() {}

void Persist::writeMemory(const QString&, const QString&) {}

void Persist::writeServerMemory(const QString&, const QString&) {}

std::optional<QString> Persist::readMemory(const QString&) { return std::nullopt; }

void Persist::deleteMemory(const QString&) {}

qint64 Persist::generation(const std::optional<QString>& fork)
{
    // Stays false when there is no text, which then counts as 0 just like an unreadable one.
    bool ok = false;
    // A 32-bit decimal; the sum is 64-bit, so the top of that range still gives a new number.
    const int value = fork ? fork->toInt(&ok, 10) : 0;
    // "7" gives 8, none or "abc" gives 1, "2147483647" gives 2147483648, and "2147483648" no
    // longer fits an int and gives 1.
    return qint64(ok ? value : 0) + 1;
}

} // namespace marlix
