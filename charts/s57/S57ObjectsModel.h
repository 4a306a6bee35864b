#pragma once
// The object vocabulary: turns the attributes of S-57 features into readable objects
// (S57Object) and their values back into the texts of the pick report and the chart labels.
//
// It knows every attribute code the program shows: the codes of the S-57 attribute catalogue it
// lists, plus 22031 to 22046 (zoom levels 0 to 15), 22076 (a name) and 22077 (an information
// text); other codes are ignored. Each code has one kind: a list of value codes (kept only when
// not empty), a number (kept only when not 0, except the sector limits) or a text (kept only
// when not empty; code 110, the number of lights, is a text).
//
// Objects are made as the cell reader inserts features (install() sets the cell's hooks): a
// modify update rebuilds the object's values in place; a feature that leaves the cell is
// unlinked from its parent and children; once every file of a cell is read the links are built
// from the feature pointers, whatever the order of the records (a feature pointed to by two
// parents keeps the later one, in draw order).
//
// Threads: the shared vocabulary is built once (thread-safe) and read-only afterwards; objects
// are made and linked on the chart-loading thread; picking, resetHitPath and the value texts run
// on the main thread.

#include "charts/s57/S57Attributes.h"
#include "charts/s57/S57Object.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class S57ChartItems;
class S57Color;
class S57Feature;
class S57ObjectValue;

class S57ObjectsModel {
public:
    // The shared vocabulary, built at the first call and never freed.
    static S57ObjectsModel& s57Objects();

    // Installs the object hooks of every cell (S57ChartItems::setObjectMaker and its kin) and,
    // unless another is set, takes the loaded cells from the shared charts model; called once at
    // start-up (and by tests). Safe to call again.
    static void install();

    // The loaded cells in the charts model's draw order, for picking and resetHitPath (main
    // thread). install() sets S57ChartsModel's order; tests set their own.
    using LoadedCells = std::function<std::vector<std::shared_ptr<S57ChartItems>>()>;
    static void setLoadedCells(LoadedCells cells);

    // ---- objects of features ----
    // Makes and fills the object of a feature just inserted into `cell`, refers it to feature
    // and cell, and links it to the objects of the cell's features it points to.
    std::shared_ptr<S57Object> s57ObjectCreateForFeature(S57ChartItems& cell, S57Feature& feature) const;
    // Rebuilds the values of the feature's object after a modify update; the object, its links
    // and hit path stay.
    void s57ObjectRefresh(S57ChartItems& cell, S57Feature& feature) const;
    // Unlinks the feature's object from its parents and children and from feature and cell; the
    // feature is leaving the cell.
    void s57ObjectForget(S57ChartItems& cell, S57Feature& feature) const;
    // Rebuilds every link of the cell's objects from the feature pointers.
    void s57ObjectLink(S57ChartItems& cell) const;
    // Clears feature and cell of every object of the cell (the cell is removed from its set).
    void s57ObjectRemove(S57ChartItems& cell) const;

    // How the vocabulary keeps an attribute: its code, the kind of its value and its readable key
    // (the table is S57Attributes, shared with the second engine).
    using ValueKind = S57Attributes::ValueKind;
    using Attribute = S57Attributes::Attribute;
    // Null for a code the vocabulary ignores.
    static const Attribute* attributeForCode(std::uint32_t code);

    // Fills an object from the feature's attributes, in record order (a later attribute with the
    // same key wins).
    void parseFeature(const S57Feature& feature, S57Object& object) const;

    // ---- picking ----
    // Drops the hit path of every object of every loaded cell.
    void resetHitPath() const;
    static void resetHitPath(const std::vector<std::shared_ptr<S57ChartItems>>& cells);
    // The objects whose hit path contains the chart point: of the first loaded cell (in draw
    // order) that has any, without the children of other hits, smallest area first.
    std::vector<std::shared_ptr<S57Object>> s57ObjectsForPoint(const QPointF& point) const;
    static std::vector<std::shared_ptr<S57Object>> s57ObjectsForPoint(
        const QPointF& point, const std::vector<std::shared_ptr<S57ChartItems>>& cells);

    // ---- texts ----
    // The text of a stored value (see the source for units and date forms); nothing for no value
    // or a key without a text form.
    std::optional<QString> stringWithValueKey(const QString& key, const S57Object::Value* value) const;
    // The colour-table entry of an S-57 colour code; null unless 0 <= code < 14.
    const S57Color* s57Color(int code) const;
    // 1 to 12: "january" ... "december"; anything else "unknown".
    static QString monthFromIndex(int month);
    // The descriptions of the codes joined by ","; codes outside the list are skipped.
    static QString stringFromIndexNumberArray(const std::vector<int>& codes, const QStringList& list);
    QString lightCharacteristicAbreviated(const std::vector<int>& codes) const;
    QString natureOfSurface(const std::vector<int>& codes) const;
    QString natureOfSurfaceQualifying(const std::vector<int>& codes) const;
    QString turbulence(const std::vector<int>& codes) const;
    // The description list of an enumerated attribute's readable key, or null.
    const S57ObjectValue* objectValue(const QString& key) const;
    // A description list by its field name ("colorTypeArray"), or null.
    const QStringList* typeArray(const QString& field) const;

    ~S57ObjectsModel();
    S57ObjectsModel(const S57ObjectsModel&) = delete;
    S57ObjectsModel& operator=(const S57ObjectsModel&) = delete;

private:
    S57ObjectsModel();
    void allocStrings();

    std::map<QString, QStringList> lists_;                      // by field name
    std::map<QString, std::unique_ptr<S57ObjectValue>> values_; // by readable key
    std::vector<S57Color> colors_;
};

} // namespace marlix
