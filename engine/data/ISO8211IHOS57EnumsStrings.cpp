// The value names of the attribute vocabulary: entry 0 is the user's language, from the strings
// table, so this one unit is Qt; the meanings themselves stay in the standard-library tables.

#include "engine/data/ISO8211IHOS57Enums.h"

#include "platform/Bundle.h"

#include <charconv>

namespace marlix {

std::vector<std::string> AttributeType::valueNames() const
{
    const std::span<const char* const> meanings = valueMeanings();
    if (meanings.empty())
        return {};
    // Looked up at every call, as the strings table may be the user's. Without a translation the
    // table answers the key itself; "unknown" reads better, as in the first engine's lists.
    QString unknown = Bundle::localizedString(QStringLiteral("NSUnknown"));
    if (unknown == QLatin1String("NSUnknown"))
        unknown = QStringLiteral("unknown");
    std::vector<std::string> names;
    names.reserve(meanings.size() + 1);
    names.push_back(unknown.toStdString());
    names.insert(names.end(), meanings.begin(), meanings.end());
    return names;
}

std::optional<std::string> AttributeType::valueName(std::string_view value) const
{
    std::size_t code = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, error] = std::from_chars(value.data(), end, code);
    if (value.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    std::vector<std::string> names = valueNames();
    if (code >= names.size())
        return std::nullopt;
    return std::move(names[code]);
}

} // namespace marlix
