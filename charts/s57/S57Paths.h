#pragma once
// File names of an exchange set on a case-sensitive file system.
//
// Catalogues name their files as the producer's system wrote them ("US1AK90M\US1AK90M.000"),
// and sets unpacked on Linux are often lower-case: each component is found without regard to
// ASCII case. A catalogue is outside input, so a path that climbs out of its folder ("..") or
// is absolute is refused. Standard library only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S57Paths {
public:
    // The components of a catalogue FILE entry, split at "\" and "/"; empty and "." components
    // are dropped. Empty optional when a component is ".." or the entry is absolute (starts with
    // a separator or a drive letter such as "C:").
    static std::optional<std::vector<std::string>> catalogComponents(std::string_view file);

    // `folder` joined with the components, each matched to an existing entry of its folder
    // without regard to case (an exact match first; among several case-insensitive matches the
    // first in byte order). A component that matches nothing is used as given, so the result
    // names the file even when it does not exist.
    static std::string resolve(const std::string& folder, const std::vector<std::string>& components);

    // The update files of a base cell beside it: NAME.001, NAME.002 ... found without regard to
    // case, in order, up to the first number missing (at most .999).
    static std::vector<std::string> updatePaths(const std::string& basePath);

    // The folder of a path ("." for a bare name).
    static std::string folderOf(const std::string& path);
};

} // namespace marlix
