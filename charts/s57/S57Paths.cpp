/*
 * Turns file names written without care for letter case into paths that open on a case-sensitive
 * file system. catalogComponents works on text alone and yields the list that resolve takes;
 * resolve then walks the disk one folder at a time. updatePaths calls resolve for one numbered
 * name after another. The disk lookups take an error code, so a folder that cannot be read counts
 * as one without a match.
 */
#include "charts/s57/S57Paths.h"

#include "charts/s57/S57Strings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace marlix {

namespace fs = std::filesystem;

std::optional<std::vector<std::string>> S57Paths::catalogComponents(std::string_view file)
{
    if (file.empty())
        return std::vector<std::string>{};
    if (file.front() == '\\' || file.front() == '/')
        return std::nullopt;
    if (file.size() >= 2 && file[1] == ':')
        return std::nullopt;
    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound is inclusive: for "A\" start ends at 2, the size, where substr still gives an
    // empty part, which is dropped.
    while (start <= file.size()) {
        const std::size_t end = file.find_first_of("\\/", start);
        const std::string_view part = file.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            components.emplace_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return components;
}

std::string S57Paths::resolve(const std::string& folder, const std::vector<std::string>& components)
{
    fs::path path = folder.empty() ? fs::path(".") : fs::path(folder);
    for (const std::string& component : components) {
        std::error_code error;
        const fs::path exact = path / component;
        if (fs::exists(exact, error)) {
            path = exact;
            continue;
        }
        std::string best;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Directory entries come in no fixed order, so keeping the smallest name gives a
            // repeatable result: for "enc", "ENC" wins over "Enc".
            if (S57Strings::caseInsensitiveCompare(name, component) == 0 && (best.empty() || name < best))
                best = name;
        }
        path /= best.empty() ? component : best;
    }
    return path.string();
}

std::vector<std::string> S57Paths::updatePaths(const std::string& basePath)
{
    const fs::path base(basePath);
    const fs::path folder = base.has_parent_path() ? base.parent_path() : fs::path(".");
    std::string stem = base.filename().string();
    const std::size_t dot = stem.find_last_of('.');
    // A dot in first place does not start an extension: ".000" stays whole, while "US1AK90M.000"
    // becomes "US1AK90M".
    if (dot != std::string::npos && dot > 0)
        stem.erase(dot);
    std::vector<std::string> paths;
    for (int n = 1; n <= 999; ++n) {
        char extension[16];
        std::snprintf(extension, sizeof extension, ".%03d", n);
        const std::string resolved = resolve(folder.string(), {stem + extension});
        std::error_code error;
        if (!fs::is_regular_file(resolved, error))
            break;
        paths.push_back(resolved);
    }
    return paths;
}

std::string S57Paths::folderOf(const std::string& path)
{
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

} // namespace marlix
