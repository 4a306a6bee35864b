#pragma once
// The S-52 presentation library of the chart views: colour tables, the five look-up tables,
// line styles, patterns and symbols, read from the IHO library in DAI form (S52DaiReader), with
// the symbols' and line styles' drawing paths built for the colour table selected last.
//
// Threads: the shared library is built once, on first use, on the main thread (a second
// thread asking at the same moment waits until it is built). After that the tables, items
// and colour tables never change, and the chart-loading thread reads the look-up tables and
// acronyms without locks. What does change is guarded: the table-choice flags are atomic;
// drawing paths and cached item colours are rebuilt on the main thread and guarded per item.

#include "charts/s52/S52Cols.h"
#include "charts/s52/S52Lnst.h"
#include "charts/s52/S52Lupt.h"
#include "charts/s52/S52Patt.h"
#include "charts/s52/S52Symb.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marlix {

class OldS52Color;

class S52Model {
public:
    // The entries of one object class, in file order.
    using LuptList = std::vector<std::shared_ptr<const S52Lupt>>;
    // Object-class acronym to its entries.
    using LuptTable = std::unordered_map<std::string, LuptList>;
    using ColsDictionary = QHash<QString, std::shared_ptr<const S52Cols>>;
    using LnstDictionary = QHash<QString, std::shared_ptr<S52Lnst>>;
    using PattDictionary = QHash<QString, std::shared_ptr<S52Patt>>;
    using SymbDictionary = QHash<QString, std::shared_ptr<S52Symb>>;

    // The shared library, read from the shipped resource at the first call; never destroyed.
    static S52Model* s52();

    // The resource the shared library is read from (name and type for Bundle).
    static QString presentationLibraryResourceName();
    static QString presentationLibraryResourceType();

    // The S-57 acronyms by code (see S52Acronyms): objects 1..160 ("XXXXXX" otherwise),
    // attributes 1..188 (empty otherwise); and the codes of acronyms (0 when unknown).
    static std::string_view objectCodeAcronym(unsigned code);
    static std::string_view attributeCodeAcronym(unsigned code);
    static unsigned objectCode(std::string_view acronym);
    static unsigned attributeCode(std::string_view acronym);

    // An empty library (plain area boundaries, paper-chart point symbols).
    S52Model();
    S52Model(const S52Model&) = delete;
    S52Model& operator=(const S52Model&) = delete;

    // Reads the library at `path`, colours converted by `converter`. An unreadable file leaves
    // the library empty and answers false. Damaged records are skipped (see messages()).
    bool loadPresentationLibrary(const QString& path, const OldS52Color& converter);
    // The same from the file's bytes.
    void loadPresentationLibrary(std::string_view bytes, const OldS52Color& converter);

    // Area flag: symbolized (true) or plain (false) area boundaries; point flag: paper-chart
    // (true) or simplified (false) point symbols. Takes effect at the next look-up; the caller
    // re-selects the look-up entries of loaded cells.
    void setSymbols(bool useSymbolizedAreaBoundaries, bool usePaperChartSymbols);
    bool useSymbolizedAreaBoundaries() const { return useSymbolizedAreaBoundaries_.load(); }
    bool usePaperChartSymbols() const { return usePaperChartSymbols_.load(); }

    const LuptTable& luptForPoints() const;
    const LuptTable& luptForLines() const { return s52LuptLinesDictionary_; }
    const LuptTable& luptForAreas() const;
    // The five tables by their file names (an empty table for Table::none).
    const LuptTable& lupt(S52Lupt::Table table) const;

    const ColsDictionary& cols() const { return s52ColsDictionary_; }
    const SymbDictionary& symb() const { return s52SymbDictionary_; }
    const LnstDictionary& lnst() const { return s52LnstDictionary_; }
    const PattDictionary& patt() const { return s52PattDictionary_; }

    // Rebuilds the drawing paths of every symbol and line style for `colours` (main thread).
    // Patterns get no paths.
    void buildSymbolPaths(const S52Ccie::Dictionary& colours);
    // Clears the cached item colour of every line style and pattern; symbols keep theirs.
    void resetS52Ccie();

    // Why parts of the library file were skipped (at most S52DaiLibrary::maxMessages kept),
    // and how many there were.
    const std::vector<std::string>& messages() const { return messages_; }
    size_t messageCount() const { return messageCount_; }

private:
    LuptTable* mutableLupt(S52Lupt::Table table);

    ColsDictionary s52ColsDictionary_;
    LuptTable s52LuptLinesDictionary_;
    LuptTable s52LuptPaperChartPointsDictionary_;
    LuptTable s52LuptSimplifiedPointsDictionary_;
    LuptTable s52LuptPlainAreasBoundariesDictionary_;
    LuptTable s52LuptSymbolizedAreasBoundariesDictionary_;
    LnstDictionary s52LnstDictionary_;
    PattDictionary s52PattDictionary_;
    SymbDictionary s52SymbDictionary_;
    std::atomic<bool> useSymbolizedAreaBoundaries_{false};
    std::atomic<bool> usePaperChartSymbols_{true};
    std::vector<std::string> messages_;
    size_t messageCount_ = 0;
};

} // namespace marlix
