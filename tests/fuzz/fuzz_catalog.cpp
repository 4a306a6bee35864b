// Feeds arbitrary bytes to the XML-to-dictionary reader, the product catalog reader and the XML
// attribute reader, and checks their promises: no crash or hang; a read document has exactly one
// root; a catalog comes only from a document the dictionary reader reads, has a known type and
// only entries with a key that belong to it; and the two XML readers refuse the same documents
// (both are QXmlStreamReader with namespace processing off and the same depth limit).

#include "FuzzCheck.h"

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/XMLDictionaryReader.h"
#include "store/runtime/XMLtoAttributes.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>

using marlix::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "Unexpected chart catalog type" and dropped entries would fill the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("marlix.library.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    QString error;
    const QVariantMap document = marlix::XMLDictionaryReader::dictionaryFromData(input, &error);
    check(document.size() <= 1);
    check(document.isEmpty() != error.isEmpty());

    marlix::XMLtoAttributes attributes;
    check(attributes.parse(input) == !document.isEmpty());
    check(attributes.result().isEmpty() == document.isEmpty());

    const auto catalog = marlix::ChartCatalog::catalogFromData(input, QStringLiteral("fuzz"));
    if (!catalog)
        return 0;
    check(!document.isEmpty());
    check(catalog->type() == marlix::ChartCatalog::kDODType || catalog->type() == marlix::ChartCatalog::kRNCType);
    for (const auto& item : catalog->items()) {
        check(item->key().has_value());
        check(item->catalog() == catalog);
    }
    return 0;
}
