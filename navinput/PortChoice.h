#pragma once
// The own port and rate of an input whose data may instead come through another input's port
// (the instruments', the AIS input's): the two lists of its settings drawer and the remembered
// choice. The lists belong to the main thread; port() and rate() read the remembered choice
// under a lock and may be asked from any thread (the reader opens its port with them).

#include <QString>
#include <QStringList>

#include <mutex>

class QComboBox;
class QFormLayout;
class QWidget;

namespace marlix {

class PortChoice {
public:
    // Adds the port and rate lists as rows of `layout` ("portComboBox", "rateComboBox").
    PortChoice(QFormLayout* layout, QWidget* parent);

    // The rate list and the port list from `ports`, neither selected: until one is chosen or
    // loaded the input opens no port of its own.
    void fillLists(const QStringList& ports);
    // Selects the stored port (kept when the machine lacks it: selectSavedPort) and, when the
    // list then holds a port at all, the stored rate.
    void load(const QString& portKey, const QString& rateKey);
    // Writes the remembered port and rate; one never chosen writes nothing.
    void save(const QString& portKey, const QString& rateKey) const;
    // Takes the lists into the remembered choice: the lists are enabled only while the input's
    // data is not `shared`; without a listed port the answer is NO; not shared, a port and a
    // rate must be selected.
    bool take(bool shared);

    // The port list has at least one item (a saved port that is not present counts).
    bool canConnect() const;
    QString port() const;
    QString rate() const;
    QComboBox* portComboBox() const { return portComboBox_; }
    QComboBox* rateComboBox() const { return rateComboBox_; }

    // Selects the saved port `saved` in `box`. A port the machine does not have now (a receiver
    // unplugged at start) stays the choice: added as "<port> — not present" and selected, so it
    // is kept in the settings and Connect tries it (it opens once the device is there again)
    // rather than being dropped without a word. The GPS settings use it too.
    static void selectSavedPort(QComboBox* box, const QString& saved);
    // The port name of a list's choice (an absent port's entry carries it as data).
    static QString portName(const QComboBox* box);

private:
    QComboBox* portComboBox_ = nullptr;
    QComboBox* rateComboBox_ = nullptr;
    mutable std::mutex mutex_;
    QString portString_;
    QString rateString_;
};

} // namespace marlix
