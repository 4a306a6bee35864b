/*
 * Builds the process-wide model of the presentation library and answers look-ups from it. The
 * first call of s52() finds the file, has S52DaiReader parse it, and sorts the result into
 * dictionaries: colour tables and drawable items by name, look-up entries by table and object
 * class. After that, two switches decide which point and area tables are handed out. Drawing paths
 * are not made by loading: buildSymbolPaths has to be called with the colours of a table, and
 * again whenever that table changes.
 */
#include "charts/s52/S52Model.h"

#include "charts/s52/OldS52Color.h"
#include "charts/s52/S52Acronyms.h"
#include "charts/s52/S52DaiReader.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

namespace marlix {

namespace {

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

S52Model* S52Model::s52()
{
    // The language runs this initialiser once even when several threads arrive together. The model
    // is not deleted, so references into it stay valid until the process ends, and callers get an
    // empty model rather than null when the library is absent.
    static S52Model* const shared = [] {
        auto* model = new S52Model;
        const QString path = Bundle::pathForResource(presentationLibraryResourceName(),
                                                     presentationLibraryResourceType());
        if (path.isEmpty()) {
            qCWarning(lcCharts) << "presentation library" << presentationLibraryResourceName()
                                << "not found: charts are drawn without it";
            return model;
        }
        const std::unique_ptr<OldS52Color> converter = OldS52Color::s52ColoQr();
        // Loading goes on without calibration, because look-up entries and vector shapes do not
        // need it.
        if (!converter->isCalibrated())
            qCWarning(lcCharts) << "no colour calibration (CIE2RGB.ini): chart colours are missing";
        // The result is not needed here: a failed read has already been logged and leaves the
        // model empty.
        model->loadPresentationLibrary(path, *converter);
        return model;
    }();
    return shared;
}

QString S52Model::presentationLibraryResourceName()
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(S52DaiReader::kPresentationLibraryName.data(),
                              qsizetype(S52DaiReader::kPresentationLibraryName.size()));
}

QString S52Model::presentationLibraryResourceType()
{
    return QString::fromLatin1(S52DaiReader::kPresentationLibraryType.data(),
                              qsizetype(S52DaiReader::kPresentationLibraryType.size()));
}

std::string_view S52Model::objectCodeAcronym(unsigned code)
{
    return S52Acronyms::objectCodeAcronym(code);
}

std::string_view S52Model::attributeCodeAcronym(unsigned code)
{
    return S52Acronyms::attributeCodeAcronym(code);
}

unsigned S52Model::objectCode(std::string_view acronym)
{
    return S52Acronyms::objectCode(acronym);
}

unsigned S52Model::attributeCode(std::string_view acronym)
{
    return S52Acronyms::attributeCode(acronym);
}

S52Model::S52Model() = default;

bool S52Model::loadPresentationLibrary(const QString& path, const OldS52Color& converter)
{
    std::string bytes;
    std::string error;
    // A file that cannot be read returns before any dictionary or message is touched.
    if (!S52DaiReader::readFile(path.toStdString(), bytes, &error)) {
        qCWarning(lcCharts) << "presentation library:" << QString::fromStdString(error);
        return false;
    }
    loadPresentationLibrary(bytes, converter);
    // Damaged parts are only reported; the load still counts as successful, since the rest of the
    // file is in use.
    if (messageCount_ > 0) {
        qCWarning(lcCharts) << "presentation library" << path << "has" << messageCount_
                            << "damaged or unusable parts, skipped:";
        for (const std::string& message : messages_)
            qCWarning(lcCharts).noquote() << "  " << QString::fromStdString(message);
    }
    return true;
}

void S52Model::loadPresentationLibrary(std::string_view bytes, const OldS52Color& converter)
{
    // The library is a local, non-const copy so that the item definitions and messages below can
    // be moved out of it instead of copied.
    S52DaiLibrary library = S52DaiReader::read(bytes);

    for (const S52DaiColourTable& table : library.colourTables) {
        auto cols = std::make_shared<S52Cols>();
        cols->setCols(latin1(table.modn), table.rcid, latin1(table.stat), latin1(table.name));
        for (const S52DaiColour& colour : table.colours) {
            cols->addCcie(std::make_shared<const S52Ccie>(latin1(colour.token), colour.x, colour.y,
                                                          colour.luminance, latin1(colour.usage),
                                                          converter));
        }
        // A later table of the same name replaces the earlier one.
        const QString name = cols->ctus();
        // The name is taken in its own step because the move empties cols, and the order in which
        // arguments are evaluated is not fixed.
        s52ColsDictionary_.insert(name, std::move(cols));
    }

    for (const std::shared_ptr<const S52Lupt>& lupt : library.lupts) {
        // Entries of one object class share a list in file order: a "DEPARE" entry of
        // "PLAIN_BOUNDARIES" is appended under "DEPARE" in the plain areas table. An entry of no
        // known table is dropped without a message.
        if (LuptTable* table = mutableLupt(lupt->table()))
            (*table)[lupt->obcl()].push_back(lupt);
    }

    for (S52ItemDefinition& definition : library.items) {
        // The name must be copied before the switch, which moves the definition into the new item.
        const QString name = latin1(definition.nm());
        switch (definition.kind()) {
        case S52ItemDefinition::Kind::lineStyle:
            s52LnstDictionary_.insert(name, std::make_shared<S52Lnst>(std::move(definition)));
            break;
        case S52ItemDefinition::Kind::pattern:
            s52PattDictionary_.insert(name, std::make_shared<S52Patt>(std::move(definition)));
            break;
        case S52ItemDefinition::Kind::symbol:
            s52SymbDictionary_.insert(name, std::make_shared<S52Symb>(std::move(definition)));
            break;
        }
    }

    // The messages describe the latest load alone, whereas the dictionaries keep what earlier
    // loads added.
    messages_ = std::move(library.messages);
    messageCount_ = library.messageCount;
}

void S52Model::setSymbols(bool useSymbolizedAreaBoundaries, bool usePaperChartSymbols)
{
    // The switches are stored one after the other, so a reader in between can see one new and one
    // old value. Areas depend on the first alone and points on the second, so each look-up still
    // gets a whole table.
    useSymbolizedAreaBoundaries_.store(useSymbolizedAreaBoundaries);
    usePaperChartSymbols_.store(usePaperChartSymbols);
}

const S52Model::LuptTable& S52Model::luptForPoints() const
{
    // The switch is read once per call; a reference obtained earlier goes on naming the table
    // chosen then.
    return usePaperChartSymbols_.load() ? s52LuptPaperChartPointsDictionary_
                                        : s52LuptSimplifiedPointsDictionary_;
}

const S52Model::LuptTable& S52Model::luptForAreas() const
{
    return useSymbolizedAreaBoundaries_.load() ? s52LuptSymbolizedAreasBoundariesDictionary_
                                               : s52LuptPlainAreasBoundariesDictionary_;
}

const S52Model::LuptTable& S52Model::lupt(S52Lupt::Table table) const
{
    // An empty table stands in for Table::none, so callers can search the result without a null
    // check.
    static const LuptTable none;
    // The cast lets const and non-const access share one switch; mutableLupt only picks an
    // address, and the table leaves here as const.
    const LuptTable* found = const_cast<S52Model*>(this)->mutableLupt(table);
    return found ? *found : none;
}

S52Model::LuptTable* S52Model::mutableLupt(S52Lupt::Table table)
{
    switch (table) {
    case S52Lupt::Table::plainBoundaries:
        return &s52LuptPlainAreasBoundariesDictionary_;
    case S52Lupt::Table::symbolizedBoundaries:
        return &s52LuptSymbolizedAreasBoundariesDictionary_;
    case S52Lupt::Table::lines:
        return &s52LuptLinesDictionary_;
    case S52Lupt::Table::simplified:
        return &s52LuptSimplifiedPointsDictionary_;
    case S52Lupt::Table::paperChart:
        return &s52LuptPaperChartPointsDictionary_;
    case S52Lupt::Table::none:
        break;
    }
    // Null tells the loader to drop the entry and lupt() to hand out its empty table.
    return nullptr;
}

void S52Model::buildSymbolPaths(const S52Ccie::Dictionary& colours)
{
    // Colours are fixed into the paths as they are built, so both kinds are rebuilt in full.
    // Patterns are not rebuilt by this call.
    for (const auto& symbol : std::as_const(s52SymbDictionary_))
        symbol->processVct(colours);
    for (const auto& lineStyle : std::as_const(s52LnstDictionary_))
        lineStyle->processVct(colours);
}

void S52Model::resetS52Ccie()
{
    // A cached colour belongs to the table it was taken from; null marks it as unset. Symbols are
    // left as they are.
    for (const auto& lineStyle : std::as_const(s52LnstDictionary_))
        lineStyle->setS52Ccie(nullptr);
    for (const auto& pattern : std::as_const(s52PattDictionary_))
        pattern->setS52Ccie(nullptr);
}

} // namespace marlix
