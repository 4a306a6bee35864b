#pragma once
// The value of a persisted property as the key-value access sees it, and the conversions
// between the typed fields of a class and that one form.
//
// Equality is the change observation's comparison: none equals none, texts, numbers, booleans
// and dates compare by value, nested objects by identity, arrays element by element.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace marlix {

class Domain;

using DomainList = std::vector<std::shared_ptr<Domain>>;
using DomainValue =
    std::variant<std::monostate, QString, qint64, double, bool, QDateTime, std::shared_ptr<Domain>, DomainList, QStringList>;

inline bool isNone(const DomainValue& value) { return std::holds_alternative<std::monostate>(value); }

template <class T>
struct IsSharedDomain : std::false_type {};
template <class X>
struct IsSharedDomain<std::shared_ptr<X>> : std::is_base_of<Domain, X> {};
template <class T>
struct IsDomainVector : std::false_type {};
template <class X>
struct IsDomainVector<std::vector<std::shared_ptr<X>>> : std::is_base_of<Domain, X> {};

// Typed field to value.
inline DomainValue toDomainValue(const std::optional<QString>& v) { return v ? DomainValue(*v) : DomainValue(); }
inline DomainValue toDomainValue(qint64 v) { return v; }
inline DomainValue toDomainValue(double v) { return v; }
inline DomainValue toDomainValue(bool v) { return v; }
inline DomainValue toDomainValue(const std::optional<QDateTime>& v) { return v ? DomainValue(*v) : DomainValue(); }
inline DomainValue toDomainValue(const QStringList& v) { return v; }
template <class X>
    requires std::is_base_of_v<Domain, X>
DomainValue toDomainValue(const std::shared_ptr<X>& v)
{
    return v ? DomainValue(std::shared_ptr<Domain>(v)) : DomainValue();
}
template <class X>
    requires std::is_base_of_v<Domain, X>
DomainValue toDomainValue(const std::vector<std::shared_ptr<X>>& v)
{
    return DomainList(v.begin(), v.end());
}

// Value to typed field: false (field untouched) when the value is of another kind. None
// clears an optional field or a nested object; numbers convert between integer and real and
// to a boolean, as the key-value access converts a number to a scalar property.
bool fromDomainValue(const DomainValue& v, std::optional<QString>& out);
bool fromDomainValue(const DomainValue& v, qint64& out);
bool fromDomainValue(const DomainValue& v, double& out);
bool fromDomainValue(const DomainValue& v, bool& out);
bool fromDomainValue(const DomainValue& v, std::optional<QDateTime>& out);
bool fromDomainValue(const DomainValue& v, QStringList& out);
template <class X>
    requires std::is_base_of_v<Domain, X>
bool fromDomainValue(const DomainValue& v, std::shared_ptr<X>& out)
{
    if (isNone(v)) {
        out.reset();
        return true;
    }
    const auto* object = std::get_if<std::shared_ptr<Domain>>(&v);
    if (!object)
        return false;
    auto typed = std::dynamic_pointer_cast<X>(*object);
    if (!typed && *object)
        return false;
    out = std::move(typed);
    return true;
}
template <class X>
    requires std::is_base_of_v<Domain, X>
bool fromDomainValue(const DomainValue& v, std::vector<std::shared_ptr<X>>& out)
{
    const auto* list = std::get_if<DomainList>(&v);
    if (!list)
        return false;
    std::vector<std::shared_ptr<X>> typed;
    typed.reserve(list->size());
    for (const auto& element : *list) {
        auto cast = std::dynamic_pointer_cast<X>(element);
        if (!cast)
            return false;
        typed.push_back(std::move(cast));
    }
    out = std::move(typed);
    return true;
}

} // namespace marlix
