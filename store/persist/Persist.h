#pragma once
// The interface through which the object store reaches durable storage: documents (the packed
// form of one anchor tree, a QJsonObject holding "iden", "type" and, for anchors, "fork")
// under their iden, and memories (named texts such as "fork" and "sailor.iden").
//
// The base stores nothing: every query answers empty and a transaction runs its body once and
// answers false, since nothing was stored. SQLitePersist is the real store.
//
// No locking of its own: the SQLite store serialises everything on its queue, and its
// `deleteDocument` and `insertDocument` must be called inside a `transaction` body.

#include "platform/SaveReports.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace marlix {

class Persist {
public:
    explicit Persist(QString name);
    virtual ~Persist();
    Persist(const Persist&) = delete;
    Persist& operator=(const Persist&) = delete;

    const QString& name() const { return name_; }
    void setName(QString name) { name_ = std::move(name); }
    // Type key → the name of the field whose value is unique among documents of that type.
    const std::map<QString, QString>& typeToOnly() const { return typeToOnly_; }
    void setTypeToOnly(std::map<QString, QString> typeToOnly) { typeToOnly_ = std::move(typeToOnly); }

    virtual void setOnly(const QString& type, const QString& key);
    virtual std::optional<QString> only(const QString& type) const;

    virtual QList<QJsonObject> allDocuments();
    virtual QList<QJsonObject> documents(const QString& type);
    // Documents of the type whose `key`, read as text, equals `value` (none matches documents
    // without the field or with a value that is not text).
    virtual QList<QJsonObject> documents(const QString& type, const QString& key, const std::optional<QString>& value);
    // The first document of the type whose `key` is text equal to `value`.
    virtual std::optional<QJsonObject> firstDocument(const QString& type, const QString& key, const QString& value);
    // Documents and server memories ({"name", "value", "fork"}) of the current generation.
    virtual QList<QJsonObject> forkDocuments();
    virtual QList<QJsonObject> forkServerMemories();
    virtual std::optional<QJsonObject> document(const QString& iden);
    virtual std::optional<QJsonObject> document(const QString& type, const QString& only);
    // Why the store would refuse to write `document` (no statement is run), or none when it
    // would take it. `insertDocument` refuses exactly these; a basket asks first, so one
    // refused document is set aside instead of undoing the whole transaction.
    virtual std::optional<QString> refusal(const QJsonObject& document) const;
    // Inside a transaction body only. Both answer whether the statement was carried out.
    virtual bool deleteDocument(const QString& iden);
    virtual bool insertDocument(const QString& iden, const QJsonObject& document);
    // Runs `body`; answers whether its changes were committed. A body answering false, or a
    // statement failing inside it, undoes them all.
    virtual bool transaction(const std::function<bool()>& body);
    // Why the last transaction that did not commit failed, when it was the store's file (full,
    // not writable, an I/O error, not open): the file and the cause, for the user. None here.
    virtual std::optional<SaveFailure> lastFailure() const;
    // Whether the store was opened: one that could not be (a data folder that takes no file at
    // the start) stores nothing in this run.
    virtual bool isOpen() const { return true; }
    // The store's file, for the user's messages.
    virtual QString path() const { return name_; }
    virtual void wipe();
    virtual void wipeDocuments();
    virtual void printDatabase();
    virtual void printDocument(const QString& iden);
    virtual void printCensus();
    virtual void writeMemory(const QString& name, const QString& value);
    virtual void writeServerMemory(const QString& name, const QString& value);
    virtual std::optional<QString> readMemory(const QString& name);
    virtual void deleteMemory(const QString& name);

    // The change generation for a stored "fork" memory: its value as a decimal 32-bit number
    // (0 when absent or not such a number) plus one.
    static qint64 generation(const std::optional<QString>& fork);

private:
    QString name_;
    std::map<QString, QString> typeToOnly_;
};

} // namespace marlix
