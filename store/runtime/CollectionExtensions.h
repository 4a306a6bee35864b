#pragma once
// Small conveniences on vectors, ranges and enumerations. Standard library only.
//
//     remove(v, x)            the first element equal to x leaves v (none: v unchanged)
//     sum(r, projection)      the projected numbers added in order, from 0 of the projected type
//     max(r, projection)      the largest projected value (the first of equals), none when r is empty
//     min(r, projection)      the smallest projected value (the first of equals), none when r is empty
//     text(e), fromText<E>(t) an enumeration's case name and back, from the table CaseList<E>
//
// C++ keeps no case names at run time, so an enumeration that wants text/fromText lists its cases
// once, in their declared order, by specialising CaseList:
//
//     template <> struct CaseList<DomainAction> {
//         static constexpr std::array<CaseName<DomainAction>, 2> kCases{{
//             {DomainAction::insert, "insert"},
//             {DomainAction::update, "update"},
//         }};
//     };

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace marlix {

template <class T, class Allocator, class U>
void remove(std::vector<T, Allocator>& elements, const U& element)
{
    const auto it = std::find(elements.begin(), elements.end(), element);
    if (it != elements.end())
        elements.erase(it);
}

template <std::ranges::input_range R, class Projection>
auto sum(R&& elements, Projection projection)
{
    using Number = std::remove_cvref_t<std::invoke_result_t<Projection&, std::ranges::range_reference_t<R>>>;
    Number total{};
    for (auto&& element : elements)
        total = total + std::invoke(projection, element);
    return total;
}

namespace detail {

// Keeps the first projected value and replaces it only by one that `better` prefers strictly.
template <class R, class Projection, class Better>
auto extreme(R&& elements, Projection& projection, Better better)
{
    using Value = std::remove_cvref_t<std::invoke_result_t<Projection&, std::ranges::range_reference_t<R>>>;
    std::optional<Value> kept;
    for (auto&& element : elements) {
        Value value = std::invoke(projection, element);
        if (!kept || better(value, *kept))
            kept = std::move(value);
    }
    return kept;
}

} // namespace detail

template <std::ranges::input_range R, class Projection>
auto max(R&& elements, Projection projection)
{
    return detail::extreme(std::forward<R>(elements), projection, [](const auto& a, const auto& b) { return b < a; });
}

template <std::ranges::input_range R, class Projection>
auto min(R&& elements, Projection projection)
{
    return detail::extreme(std::forward<R>(elements), projection, [](const auto& a, const auto& b) { return a < b; });
}

template <class E>
struct CaseName {
    E value;
    std::string_view name;
};

// Specialised per enumeration with `static constexpr std::array<CaseName<E>, N> kCases`.
template <class E>
struct CaseList;

template <class E>
concept CaseIterable = std::is_enum_v<E> && requires { CaseList<E>::kCases; };

// The case name. A value outside the table (a C++ enumeration may hold one) answers its number in
// decimal, which no case name can be mistaken for.
template <CaseIterable E>
std::string text(E value)
{
    for (const CaseName<E>& entry : CaseList<E>::kCases)
        if (entry.value == value)
            return std::string(entry.name);
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

// The first case, in table order, whose name equals `name` exactly (case-sensitive, untrimmed).
template <CaseIterable E>
std::optional<E> fromText(std::string_view name)
{
    for (const CaseName<E>& entry : CaseList<E>::kCases)
        if (entry.name == name)
            return entry.value;
    return std::nullopt;
}

} // namespace marlix
