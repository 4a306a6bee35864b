#include "platform/PropertyList.h"

#include "platform/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// libplist (2.2) builds the tree of both forms but accepts malformed values silently: "12abc"
// reads as 12, an integer overflow as -1, a bad date as 1970, bad base64 as empty data, a dict
// key without a value as nothing, and reals go through the process's locale. So:
// - binary files are read by libplist and every node is checked on the way into QVariant;
// - XML files are read by our own strict pass (QXmlStreamReader; values parsed locale-free,
//   each one checked, with a reason and a line number), and libplist must also read the same
//   text to a tree of the same shape, so what we accept is what libplist-based tools accept.
// Writing XML is ours too: libplist 2.2 has no signed integers and keeps dates as 32-bit seconds.
// Binary files are written by libplist (its 8-byte integers are signed, as the format wants),
// after the XML writer's checks and a date range check of our own.

namespace marlix {

namespace {

constexpr qint64 kMaxFileBytes = qint64(256) << 20;  // far above any file of ours
constexpr int kMaxDepth = 256;                       // nesting; deeper input is refused
constexpr qint64 kPlistEpoch = 978307200;            // 2001-01-01T00:00:00Z in Unix seconds

QDateTime plistEpoch() { return QDateTime::fromSecsSinceEpoch(kPlistEpoch, Qt::UTC); }

// How a walk over the entries of a libplist dictionary ended.
enum class DictWalk { done, unreadable, entryMissing, refused };

// Hands each entry of libplist's dictionary `node` to `visit` (the key as libplist gives it,
// UTF-8), in libplist's order, until `visit` refuses one. libplist hands out copies of the
// keys; they are freed here.
template <typename Visit>
DictWalk forEachDictEntry(plist_t node, Visit&& visit)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it)
        return DictWalk::unreadable;
    std::unique_ptr<void, decltype(&std::free)> guard(it, &std::free);
    const uint32_t n = plist_dict_get_size(node);
    for (uint32_t i = 0; i < n; ++i) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        std::unique_ptr<char, decltype(&std::free)> keyGuard(key, &std::free);
        if (!key || !value)
            return DictWalk::entryMissing;
        if (!visit(static_cast<const char*>(key), value))
            return DictWalk::refused;
    }
    return DictWalk::done;
}

// ---- binary (and the libplist tree of XML) -> QVariant ----

class TreeReader {
public:
    bool read(plist_t node, QVariant& out, int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            out = bool(v);
            return true;
        }
        case PLIST_UINT: {
            // libplist keeps every integer as 64 bits; negative ones are two's complement.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            out = qint64(v);
            return true;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out = v;
            return true;
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* p = plist_get_string_ptr(node, &length);
            if (!p && length)
                return fail(QStringLiteral("unreadable string"));
            out = QString::fromUtf8(p, qsizetype(length));
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist converts its double seconds to 32 bits; a value outside that range
            // arrives as INT32_MIN (the x86 "indefinite" result).
            if (sec == std::numeric_limits<int32_t>::min() || usec <= -1000000 || usec >= 1000000)
                return fail(QStringLiteral("date out of range"));
            out = plistEpoch().addSecs(sec).addMSecs(usec / 1000);
            return true;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            if (!p && length)
                return fail(QStringLiteral("unreadable data"));
            out = QByteArray(p, qsizetype(length));
            return true;
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t n = plist_array_get_size(node);
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                plist_t item = plist_array_get_item(node, i);
                QVariant v;
                if (!item || !read(item, v, depth + 1))
                    return item ? false : fail(QStringLiteral("missing array item"));
                list.append(std::move(v));
            }
            out = std::move(list);
            return true;
        }
        case PLIST_DICT: {
            QVariantMap map;
            const DictWalk walk = forEachDictEntry(node, [&](const char* key, plist_t value) {
                QVariant v;
                if (!read(value, v, depth + 1))
                    return false;
                const QString k = QString::fromUtf8(key);
                if (map.contains(k))
                    return fail(QStringLiteral("duplicate key \"%1\"").arg(k));
                map.insert(k, std::move(v));
                return true;
            });
            if (walk == DictWalk::unreadable)
                return fail(QStringLiteral("unreadable dictionary"));
            if (walk == DictWalk::entryMissing)
                return fail(QStringLiteral("dictionary entry without key or value"));
            if (walk == DictWalk::refused)
                return false;
            out = std::move(map);
            return true;
        }
        case PLIST_UID:
            return fail(QStringLiteral("unsupported value type (UID)"));
        default:
            return fail(QStringLiteral("unknown value type"));
        }
    }

    QString error;

private:
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }
};

// ---- binary structure check, before libplist sees the bytes ----
//
// libplist 2.2 trusts the file: a dictionary key with a NUL byte trips an assertion (the
// program aborts), references may form cycles, and shared references can expand a small file
// into an enormous tree. So the whole structure is walked here first, in bounds-checked reads:
//   "bplist00", objects, offset table, 32-byte trailer (offset size, reference size,
//   object count, top object, offset-table offset; big-endian).
class BinaryCheck {
public:
    explicit BinaryCheck(const QByteArray& data)
        : p_(reinterpret_cast<const uchar*>(data.constData())), size_(quint64(data.size()))
    {
    }

    bool run()
    {
        if (size_ < 8 + 1 + 32 || std::memcmp(p_, "bplist00", 8) != 0)
            return fail(QStringLiteral("too short"));
        const uchar* t = p_ + size_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objects_ = be(t + 8, 8);
        const quint64 top = be(t + 16, 8);
        tableOffset_ = be(t + 24, 8);
        if (!validSize(offsetSize_) || !validSize(refSize_))
            return fail(QStringLiteral("bad trailer"));
        if (objects_ == 0 || top >= objects_ || tableOffset_ < 9 || tableOffset_ > size_ - 32
            || objects_ > (size_ - 32 - tableOffset_) / offsetSize_)
            return fail(QStringLiteral("bad trailer"));
        return object(top, 0);
    }

    QString error;

private:
    static bool validSize(quint64 n) { return n == 1 || n == 2 || n == 4 || n == 8; }

    quint64 be(const uchar* p, quint64 n) const
    {
        quint64 v = 0;
        for (quint64 i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Start of object `ref`; 0 when out of bounds. Objects lie between the header and the table.
    quint64 offsetOf(quint64 ref) const
    {
        const quint64 off = be(p_ + tableOffset_ + ref * offsetSize_, offsetSize_);
        return off >= 8 && off < tableOffset_ ? off : 0;
    }

    bool inObjects(quint64 off, quint64 len) const { return off <= tableOffset_ && len <= tableOffset_ - off; }

    // The count in a marker's low nibble, or the integer object after it when the nibble is 0xF.
    bool count(quint64& off, uchar info, quint64& n)
    {
        if (info != 0x0F) {
            n = info;
            return true;
        }
        if (!inObjects(off, 1) || (p_[off] & 0xF0) != 0x10 || (p_[off] & 0x0F) > 3)
            return fail(QStringLiteral("bad length at offset %1").arg(off));
        const quint64 bytes = quint64(1) << (p_[off] & 0x0F);
        if (!inObjects(off + 1, bytes))
            return fail(QStringLiteral("length beyond the data at offset %1").arg(off));
        n = be(p_ + off + 1, bytes);
        off += 1 + bytes;
        return true;
    }

    bool object(quint64 ref, int depth, bool asKey = false)
    {
        if (ref >= objects_)
            return fail(QStringLiteral("reference %1 to a missing object").arg(ref));
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels (or a reference loop)").arg(kMaxDepth));
        // Shared references expand into copies: bound the tree that libplist would build.
        if (++visited_ > kMaxNodes)
            return fail(QStringLiteral("more than %1 values").arg(kMaxNodes));
        quint64 off = offsetOf(ref);
        if (off == 0)
            return fail(QStringLiteral("object %1 lies outside the data").arg(ref));
        const uchar marker = p_[off++];
        const uchar type = marker >> 4, info = marker & 0x0F;
        if (asKey && type != 0x5 && type != 0x6)
            return fail(QStringLiteral("a dictionary key at offset %1 is not a string").arg(off - 1));
        quint64 n = 0;
        switch (type) {
        case 0x0:
            if (info == 0x8 || info == 0x9)
                return true;
            return fail(QStringLiteral("unsupported value (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1:
            // Writers use 16 bytes only for integers beyond the signed 64-bit range.
            if (info > 3)
                return fail(QStringLiteral("integer out of range at offset %1").arg(off - 1));
            return inObjects(off, quint64(1) << info) || fail(QStringLiteral("truncated integer"));
        case 0x2:
            if (info != 2 && info != 3)
                return fail(QStringLiteral("bad real at offset %1").arg(off - 1));
            return inObjects(off, quint64(1) << info) || fail(QStringLiteral("truncated real"));
        case 0x3: {
            if (info != 3 || !inObjects(off, 8))
                return fail(QStringLiteral("bad date at offset %1").arg(off - 1));
            const quint64 bits = be(p_ + off, 8);
            double secs;
            std::memcpy(&secs, &bits, 8);
            // libplist hands dates out as 32-bit seconds from 2001.
            if (!(secs >= double(std::numeric_limits<int32_t>::min()) + 1
                  && secs < double(std::numeric_limits<int32_t>::max())))
                return fail(QStringLiteral("date out of range"));
            return true;
        }
        case 0x4:
        case 0x5:
            if (!count(off, info, n))
                return false;
            if (!inObjects(off, n))
                return fail(QStringLiteral("%1 beyond the data at offset %2")
                                .arg(type == 0x4 ? QStringLiteral("data") : QStringLiteral("string"))
                                .arg(off));
            if (asKey && std::memchr(p_ + off, 0, n))
                return fail(QStringLiteral("a dictionary key holds a NUL character"));
            return true;
        case 0x6: {
            if (!count(off, info, n))
                return false;
            if (n > size_ / 2 || !inObjects(off, 2 * n))
                return fail(QStringLiteral("string beyond the data at offset %1").arg(off));
            for (quint64 i = 0; i < n; ++i) {
                const quint64 u = be(p_ + off + 2 * i, 2);
                if (asKey && u == 0)
                    return fail(QStringLiteral("a dictionary key holds a NUL character"));
                if (u >= 0xD800 && u < 0xDC00) {
                    const quint64 low = i + 1 < n ? be(p_ + off + 2 * (i + 1), 2) : 0;
                    if (low < 0xDC00 || low >= 0xE000)
                        return fail(QStringLiteral("bad UTF-16 string at offset %1").arg(off));
                    ++i;
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return fail(QStringLiteral("bad UTF-16 string at offset %1").arg(off));
                }
            }
            return true;
        }
        case 0xA:
        case 0xD: {
            if (!count(off, info, n))
                return false;
            const quint64 refs = type == 0xD ? 2 * n : n;
            if (n > size_ || !inObjects(off, refs * refSize_))
                return fail(QStringLiteral("container beyond the data at offset %1").arg(off));
            for (quint64 i = 0; i < refs; ++i) {
                const bool key = type == 0xD && i < n;
                if (!object(be(p_ + off + i * refSize_, refSize_), depth + 1, key))
                    return false;
            }
            return true;
        }
        default:
            return fail(QStringLiteral("unsupported value (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    static constexpr quint64 kMaxNodes = 2000000;

    const uchar* p_;
    quint64 size_;
    quint64 offsetSize_ = 0, refSize_ = 0, objects_ = 0, tableOffset_ = 0;
    quint64 visited_ = 0;
};

// ---- our strict XML reader ----

QStringView trimmed(QStringView s) { return s.trimmed(); }

// The Latin-1 bytes of a number's text, in `buf` when they fit (a number never needs more):
// about 650,000 reals in a 50,000-point track file each cost two allocations otherwise. A
// character beyond Latin-1 becomes '?', as QString::toLatin1 makes it, so it fails the same way.
class NumberText {
public:
    explicit NumberText(QStringView text)
    {
        const QStringView t = trimmed(text);
        if (t.size() <= qsizetype(sizeof buf_)) {
            for (qsizetype i = 0; i < t.size(); ++i) {
                const char16_t u = t[i].unicode();
                buf_[i] = u < 0x100 ? char(u) : '?';
            }
            view_ = std::string_view(buf_, std::size_t(t.size()));
        } else {
            long_ = t.toLatin1();
            view_ = std::string_view(long_.constData(), std::size_t(long_.size()));
        }
    }
    const char* begin() const { return view_.data(); }
    const char* end() const { return view_.data() + view_.size(); }
    // Equal, ignoring ASCII case, to `lower` (lower case).
    bool is(std::string_view lower) const
    {
        if (view_.size() != lower.size())
            return false;
        for (std::size_t i = 0; i < lower.size(); ++i) {
            const char c = view_[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
                return false;
        }
        return true;
    }

private:
    char buf_[64];
    QByteArray long_;
    std::string_view view_;
};

bool parseInteger(QStringView text, qint64& out)
{
    const NumberText s(text);
    const char* p = s.begin();
    const char* end = s.end();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end || *p == '+' || *p == '-')
        return false;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(p, end, magnitude, base);
    if (ec != std::errc() || ptr != end)
        return false;
    if (negative) {
        if (magnitude > uint64_t(std::numeric_limits<qint64>::max()) + 1)
            return false;
        out = magnitude == uint64_t(std::numeric_limits<qint64>::max()) + 1
            ? std::numeric_limits<qint64>::min()
            : -qint64(magnitude);
    } else {
        if (magnitude > uint64_t(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(magnitude);
    }
    return true;
}

bool parseReal(QStringView text, double& out)
{
    const NumberText s(text);
    if (s.is("nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s.is("inf") || s.is("+inf") || s.is("infinity") || s.is("+infinity")) {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (s.is("-inf") || s.is("-infinity")) {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    const char* p = s.begin();
    const char* end = s.end();
    if (p < end && *p == '+')
        ++p;
    if (p == end || *p == '+' || !(std::isdigit(uchar(*p)) || *p == '.' || *p == '-'))
        return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// "YYYY-MM-DDTHH:MM:SSZ", the one form property lists use.
bool parseDate(QStringView text, QDateTime& out)
{
    const QStringView s = trimmed(text);
    if (s.size() != 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':'
        || s[19] != u'Z')
        return false;
    auto number = [&](int from, int len, int& v) {
        v = 0;
        for (int i = from; i < from + len; ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            v = v * 10 + (s[i].unicode() - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi)
        || !number(17, 2, sec))
        return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (y < 1 || !date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time, Qt::UTC);
    return true;
}

// A large container whose text libplist's check reads apart from the text around it: its
// content [begin, end) is cut out of whatever holds it, and read in pieces cut between its
// children (cuts: the byte offsets of those cuts with the number of children before each).
struct Hollow {
    qint64 begin = 0, end = 0;
    std::vector<std::pair<qint64, qsizetype>> cuts;
    std::vector<char> chain;  // 'a' or 'd' for each container from the root down, this one last
    QVariant value;           // our container (shared, not copied)
    int parent = -1;          // the hollow whose piece holds this one; -1: the text around them
};

std::atomic<qsizetype> checkPieceBytes { qsizetype(256) << 10 };

class XmlReader {
public:
    XmlReader(const QByteArray& data, const PropertyList::Stopped& stopped)
        : data_(data), stopped_(stopped), pieceBytes_(checkPieceBytes.load()),
          mapBytes_(data.startsWith("\xEF\xBB\xBF") ? 3 : 0)
    {
    }

    // The large containers, in the order they closed; empty when the text is checked whole.
    std::vector<Hollow>& hollows() { return hollows_; }

    bool read(QVariant& out)
    {
        // Prolog: declaration, DOCTYPE, comments; then <plist> holding exactly one value.
        if (!nextElement())
            return fail(xml_.hasError() ? xmlError() : QStringLiteral("no <plist> element"));
        if (xml_.name() != u"plist")
            return fail(QStringLiteral("the root element is <%1>, not <plist>").arg(xml_.name()));
        if (!nextElement()) {
            if (xml_.hasError())
                return fail(xmlError());
            return fail(QStringLiteral("the property list is empty"));
        }
        QVariant value;
        if (!readValue(value, 1))
            return false;
        // Nothing but the closing </plist> may follow.
        if (nextElement())
            return fail(QStringLiteral("more than one value in <plist>"));
        if (xml_.hasError())
            return fail(xmlError());
        while (!xml_.atEnd()) {
            next();
            if (xml_.isStartElement())
                return fail(QStringLiteral("content after </plist>"));
        }
        if (xml_.hasError())
            return fail(xmlError());
        // Offsets are counted in UTF-8 bytes; another encoding is checked whole.
        const QStringView encoding = xml_.documentEncoding();
        if (!mapOk_ || !(encoding.isEmpty() || encoding.compare(u"utf-8", Qt::CaseInsensitive) == 0))
            hollows_.clear();
        out = std::move(value);
        return true;
    }

    QString error;

private:
    // Where the reader stands, in bytes of the text: just after the '>' of the tag it read.
    // QXmlStreamReader counts UTF-16 units (the byte-order mark not counted); they are turned
    // into bytes by walking the UTF-8 text once. A text that is not UTF-8 throughout, or an
    // offset that does not fall after a '>', leaves the check to libplist's whole pass.
    qint64 byteOffset()
    {
        const qint64 chars = xml_.characterOffset();
        const auto* p = reinterpret_cast<const uchar*>(data_.constData());
        const qint64 size = data_.size();
        while (mapOk_ && mapChars_ < chars) {
            const uchar c = p[mapBytes_];
            int length = 1, units = 1;
            if (c >= 0x80) {
                if ((c & 0xE0) == 0xC0)
                    length = 2;
                else if ((c & 0xF0) == 0xE0)
                    length = 3;
                else if ((c & 0xF8) == 0xF0)
                    length = 4, units = 2;
                else
                    mapOk_ = false;
                for (int i = 1; mapOk_ && i < length; ++i)
                    mapOk_ = mapBytes_ + i < size && (p[mapBytes_ + i] & 0xC0) == 0x80;
            }
            mapBytes_ += length;
            mapChars_ += units;
            mapOk_ = mapOk_ && mapBytes_ <= size;
        }
        if (mapChars_ != chars || mapBytes_ == 0 || p[mapBytes_ - 1] != '>')
            mapOk_ = false;
        return mapBytes_;
    }

    // A container's bookkeeping from its start tag on.
    struct Open {
        qint64 begin;
        std::size_t children;  // where its children start in children_
        std::size_t hollows;   // hollows_.size() when it opened
    };
    struct Child {
        qint64 end;      // the byte after the child's last tag
        qint64 removed;  // bytes of it in hollows of their own
    };

    Open openContainer(char kind)
    {
        chain_.push_back(kind);
        return Open { mapOk_ ? byteOffset() : 0, children_.size(), hollows_.size() };
    }

    void childRead()
    {
        if (mapOk_)
            children_.push_back({byteOffset(), removed_});
    }

    // After the container's value is made: a large one becomes a hollow; removed_ says how
    // much of its text its parent's piece does without.
    void closeContainer(const Open& o, const QVariant& value)
    {
        qint64 removed = 0;
        if (mapOk_ && children_.size() > o.children) {
            const qint64 end = children_.back().end;
            for (std::size_t i = o.children; i < children_.size(); ++i)
                removed += children_[i].removed;
            if (end - o.begin - removed > pieceBytes_) {
                Hollow h;
                h.begin = o.begin;
                h.end = end;
                h.chain = chain_;
                h.value = value;
                h.cuts.push_back({o.begin, 0});
                qint64 from = o.begin, piece = 0;
                for (std::size_t i = o.children; i < children_.size(); ++i) {
                    piece += children_[i].end - from - children_[i].removed;
                    from = children_[i].end;
                    if (piece >= pieceBytes_ || i + 1 == children_.size()) {
                        h.cuts.push_back({from, qsizetype(i + 1 - o.children)});
                        piece = 0;
                    }
                }
                const int index = int(hollows_.size());
                for (std::size_t i = o.hollows; i < hollows_.size(); ++i)
                    if (hollows_[i].parent < 0)
                        hollows_[i].parent = index;
                hollows_.push_back(std::move(h));
                removed = end - o.begin;
            }
        }
        children_.resize(o.children);
        chain_.pop_back();
        removed_ = removed;
    }

    // The next token. The text is handed to the reader a megabyte at a time: given all at once,
    // QXmlStreamReader turns the whole of it into UTF-16 before its first token (most of a
    // second for a 35 MB file, with no stop asked), and holds both.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto token = xml_.readNext();
            if (token != QXmlStreamReader::Invalid || xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || fed_ == data_.size())
                return token;
            const qsizetype n = std::min<qsizetype>(kFeedBytes, data_.size() - fed_);
            xml_.addData(QByteArray::fromRawData(data_.constData() + fed_, n));  // data_ outlives the reader
            fed_ += n;
        }
    }

    // Advances to the next start element within the current element; false at its end.
    bool nextElement()
    {
        while (!xml_.atEnd()) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::Invalid)
                return false;
            if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) {
                xml_.raiseError(QStringLiteral("unexpected text \"%1\"").arg(xml_.text().left(20)));
                return false;
            }
            if (token == QXmlStreamReader::EntityReference) {
                xml_.raiseError(QStringLiteral("unknown entity &%1;").arg(xml_.name()));
                return false;
            }
        }
        return false;
    }

    // The text of a scalar element, handed to `add` a piece at a time (each piece valid during
    // the call), gathered as readElementText(ErrorOnUnexpectedElement) gathers it; nested
    // elements are an error.
    template <typename Add>
    bool elementText(Add&& add)
    {
        for (;;) {
            switch (next()) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                add(xml_.text());
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::Comment:
                break;
            default:
                if (!xml_.hasError())
                    xml_.raiseError(QStringLiteral("Expected character data."));
                return fail(xmlError());
            }
        }
    }
    bool elementText(QString& text)
    {
        text.clear();
        return elementText([&text](QStringView piece) { text += piece; });
    }

    bool readValue(QVariant& out, int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        // A 50,000-point track holds about 750,000 values: asked some 200 times.
        if (stopped_ && ++values_ % kValuesBetweenStopChecks == 0 && stopped_())
            return fail(QStringLiteral("stopped"));
        removed_ = 0;
        // Compared in place: the element's name is copied only for an error.
        const QStringView view = xml_.name();
        const qint64 line = xml_.lineNumber();
        if (view == u"dict")
            return readDict(out, depth);
        if (view == u"array")
            return readArray(out, depth);
        if (view == u"true" || view == u"false") {
            const bool value = view == u"true";
            bool holdsText = false;
            if (!elementText([&holdsText](QStringView piece) { holdsText = holdsText || !piece.trimmed().isEmpty(); }))
                return false;
            if (holdsText)
                return failAt(line, QStringLiteral("<%1> holds text").arg(value ? u"true" : u"false"));
            out = value;
            return true;
        }
        enum Kind { string, integer, real, date, data, unknown };
        static constexpr std::pair<std::u16string_view, Kind> kScalars[] = {
            {u"string", string}, {u"integer", integer}, {u"real", real}, {u"date", date}, {u"data", data}};
        Kind kind = unknown;
        for (const auto& [tag, k] : kScalars)
            if (view == QStringView(tag.data(), qsizetype(tag.size())))
                kind = k;
        if (kind == integer || kind == real || kind == date) {
            // No string is made for them: some 650,000 in a 50,000-point track.
            QVarLengthArray<QChar, 64> buffer;
            if (!elementText([&buffer](QStringView piece) { buffer.append(piece.data(), piece.size()); }))
                return false;
            const QStringView text(buffer.data(), buffer.size());
            if (kind == integer) {
                qint64 v = 0;
                if (!parseInteger(text, v))
                    return failAt(line, QStringLiteral("bad or out-of-range integer \"%1\"").arg(text.left(40)));
                out = v;
                return true;
            }
            if (kind == real) {
                double v = 0;
                if (!parseReal(text, v))
                    return failAt(line, QStringLiteral("bad or out-of-range real \"%1\"").arg(text.left(40)));
                out = v;
                return true;
            }
            QDateTime v;
            if (!parseDate(text, v))
                return failAt(line, QStringLiteral("bad or out-of-range date \"%1\"").arg(text.left(40)));
            out = v;
            return true;
        }
        const QString name = kind == unknown ? view.toString() : QString();
        QString text;
        if (!elementText(text))
            return false;
        if (kind == string) {
            out = text;
            return true;
        }
        if (kind == data) {
            QByteArray compact = text.toLatin1();
            compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || (compact.size() % 4) != 0)
                return failAt(line, QStringLiteral("bad base64 in <data>"));
            out = std::move(*decoded);
            return true;
        }
        return failAt(line, QStringLiteral("unknown element <%1>").arg(name));
    }

    bool readArray(QVariant& out, int depth)
    {
        const Open o = openContainer('a');
        QVariantList list;
        while (nextElement()) {
            QVariant v;
            if (!readValue(v, depth + 1))
                return false;
            list.append(std::move(v));
            childRead();
        }
        if (xml_.hasError())
            return fail(xmlError());
        out = std::move(list);
        closeContainer(o, out);
        return true;
    }

    bool readDict(QVariant& out, int depth)
    {
        const Open o = openContainer('d');
        QVariantMap map;
        while (nextElement()) {
            const qint64 line = xml_.lineNumber();
            if (xml_.name() != u"key")
                return failAt(line, QStringLiteral("<%1> where a dictionary <key> belongs").arg(xml_.name()));
            QString key;
            if (!elementText(key))
                return false;
            if (!nextElement())
                return xml_.hasError() ? fail(xmlError())
                                        : failAt(line, QStringLiteral("key \"%1\" has no value").arg(key));
            QVariant v;
            if (!readValue(v, depth + 1))
                return false;
            // A repeated key: the last one wins, as in the readers this format comes from.
            map.insert(key, std::move(v));
            childRead();
        }
        if (xml_.hasError())
            return fail(xmlError());
        out = std::move(map);
        closeContainer(o, out);
        return true;
    }

    QString xmlError() const
    {
        return QStringLiteral("malformed XML at line %1: %2").arg(xml_.lineNumber()).arg(xml_.errorString());
    }
    bool failAt(qint64 line, const QString& why) { return fail(QStringLiteral("line %1: %2").arg(line).arg(why)); }
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    static constexpr quint64 kValuesBetweenStopChecks = 4096;

    static constexpr qsizetype kFeedBytes = qsizetype(1) << 20;

    QXmlStreamReader xml_;
    const QByteArray& data_;
    qsizetype fed_ = 0;
    const PropertyList::Stopped& stopped_;
    quint64 values_ = 0;
    const qsizetype pieceBytes_;
    // The offset map: QXmlStreamReader's units and the bytes they come from, so far.
    qint64 mapBytes_;
    qint64 mapChars_ = 0;
    bool mapOk_ = true;
    std::vector<char> chain_;
    std::vector<Child> children_;
    qint64 removed_ = 0;
    std::vector<Hollow> hollows_;
};

// The identity of a container value (its elements' storage, shared by its copies).
const void* containerIdentity(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantList)
        return static_cast<const QVariantList*>(v.constData())->constData();
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap& map = *static_cast<const QVariantMap*>(v.constData());
        return map.isEmpty() ? nullptr : &map.constBegin().value();
    }
    return nullptr;
}

using Identities = QSet<const void*>;

// Whether libplist's tree has the shape of our value: the same kinds, container sizes and
// keys. Values are not compared: libplist drops CRs and misreads character references, which
// is exactly why our pass supplies them. A container in `cut` had its text taken out of what
// libplist read here: it must be there, empty.
bool sameShape(const QVariant& v, plist_t node, int depth, const Identities& cut)
{
    if (depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: return v.typeId() == QMetaType::Bool;
    case PLIST_UINT: return v.typeId() == QMetaType::LongLong;
    case PLIST_REAL: return v.typeId() == QMetaType::Double;
    case PLIST_STRING: return v.typeId() == QMetaType::QString;
    case PLIST_DATE: return v.typeId() == QMetaType::QDateTime;
    case PLIST_DATA: return v.typeId() == QMetaType::QByteArray;
    case PLIST_ARRAY: {
        if (v.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList& list = *static_cast<const QVariantList*>(v.constData());
        if (!cut.isEmpty() && cut.contains(containerIdentity(v)))
            return plist_array_get_size(node) == 0;
        if (qsizetype(plist_array_get_size(node)) != list.size())
            return false;
        for (qsizetype i = 0; i < list.size(); ++i) {
            plist_t item = plist_array_get_item(node, uint32_t(i));
            if (!item || !sameShape(list[i], item, depth + 1, cut))
                return false;
        }
        return true;
    }
    case PLIST_DICT: {
        if (v.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap& map = *static_cast<const QVariantMap*>(v.constData());
        if (!cut.isEmpty() && cut.contains(containerIdentity(v)))
            return plist_dict_get_size(node) == 0;
        const uint32_t n = plist_dict_get_size(node);
        if (qsizetype(n) != map.size())
            return false;
        return forEachDictEntry(node, [&](const char* key, plist_t value) {
                   const auto found = map.constFind(QString::fromUtf8(key));
                   return found != map.cend() && sameShape(found.value(), value, depth + 1, cut);
               })
            == DictWalk::done;
    }
    default:
        return false;
    }
}

// libplist's tree of `data`; null when it cannot read it.
using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;
PlistPtr libplistTree(QByteArrayView data)
{
    plist_t root = nullptr;
    plist_from_memory(data.data(), uint32_t(data.size()), &root);
    return PlistPtr(root, &plist_free);
}

enum class Check { same, differs, stopped };

// Whether libplist reads `data` (the text our reader read to `value`) to the same shape.
// Without hollows it reads the whole text at once. With them it reads the text around them
// (each one empty there), then each hollow's children a piece at a time, put back in
// containers of the kinds that held them (so every byte is read by libplist once, at the
// depth it had): a stop is answered between pieces. libplist keeps the last of a repeated
// key: across the pieces of a dictionary, a key's last piece decides, as in the whole read.
Check libplistReadsSame(const QByteArray& data, const QVariant& value, const std::vector<Hollow>& hollows,
                        const std::function<bool()>& stop)
{
    // libplist does not skip a byte-order mark.
    const qint64 start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    Identities cut;
    std::vector<std::vector<int>> inside(hollows.size() + 1);  // by parent; the last: the text around
    for (std::size_t i = 0; i < hollows.size(); ++i) {
        cut.insert(containerIdentity(hollows[i].value));
        inside[hollows[i].parent < 0 ? hollows.size() : std::size_t(hollows[i].parent)].push_back(int(i));
    }
    // The bytes [from, to) without the hollows in `holes` (in text order) that lie in them.
    QByteArray text;
    const auto append = [&](qint64 from, qint64 to, const std::vector<int>& holes) {
        for (const int h : holes) {
            if (hollows[std::size_t(h)].begin < from || hollows[std::size_t(h)].end > to)
                continue;
            text.append(data.constData() + from, hollows[std::size_t(h)].begin - from);
            from = hollows[std::size_t(h)].end;
        }
        text.append(data.constData() + from, to - from);
    };

    if (!hollows.empty())
        append(start, data.size(), inside.back());
    {
        const PlistPtr root = libplistTree(hollows.empty() ? QByteArrayView(data).sliced(start) : QByteArrayView(text));
        if (stop())
            return Check::stopped;
        if (!root || !sameShape(value, root.get(), 0, cut))
            return Check::differs;
    }

    for (std::size_t i = 0; i < hollows.size(); ++i) {
        const Hollow& h = hollows[i];
        const bool dict = h.chain.back() == 'd';
        QByteArray open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">", close;
        for (std::size_t k = 0; k + 1 < h.chain.size(); ++k) {
            open += h.chain[k] == 'a' ? "<array>" : "<dict><key>k</key>";
            close.prepend(h.chain[k] == 'a' ? "</array>" : "</dict>");
        }
        open += dict ? "<dict>" : "<array>";
        close.prepend(dict ? "</dict>" : "</array>");
        close += "</plist>\n";
        const QVariantList* list = dict ? nullptr : static_cast<const QVariantList*>(h.value.constData());
        const QVariantMap* map = dict ? static_cast<const QVariantMap*>(h.value.constData()) : nullptr;
        QHash<QString, bool> keys;  // a dictionary's keys as libplist reads them: whether the last fits
        for (std::size_t p = 0; p + 1 < h.cuts.size(); ++p) {
            text = open;
            append(h.cuts[p].first, h.cuts[p + 1].first, inside[i]);
            text += close;
            const PlistPtr root = libplistTree(text);
            if (stop())
                return Check::stopped;
            plist_t node = root.get();
            for (std::size_t k = 0; node && k + 1 < h.chain.size(); ++k) {
                if (h.chain[k] == 'a') {
                    node = plist_get_node_type(node) == PLIST_ARRAY && plist_array_get_size(node) == 1
                        ? plist_array_get_item(node, 0)
                        : nullptr;
                } else {
                    plist_t inner = nullptr;
                    if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
                        plist_dict_iter it = nullptr;
                        plist_dict_new_iter(node, &it);
                        std::unique_ptr<void, decltype(&std::free)> guard(it, &std::free);
                        char* key = nullptr;
                        if (it)
                            plist_dict_next_item(node, it, &key, &inner);
                        std::free(key);
                    }
                    node = inner;
                }
            }
            const int depth = int(h.chain.size()) - 1;
            if (!node)
                return Check::differs;
            if (list) {
                const qsizetype first = h.cuts[p].second, count = h.cuts[p + 1].second - first;
                if (plist_get_node_type(node) != PLIST_ARRAY || qsizetype(plist_array_get_size(node)) != count)
                    return Check::differs;
                for (qsizetype k = 0; k < count; ++k) {
                    plist_t item = plist_array_get_item(node, uint32_t(k));
                    if (!item || !sameShape((*list)[first + k], item, depth + 1, cut))
                        return Check::differs;
                }
                continue;
            }
            if (plist_get_node_type(node) != PLIST_DICT)
                return Check::differs;
            const DictWalk walk = forEachDictEntry(node, [&](const char* key, plist_t item) {
                const QString name = QString::fromUtf8(key);
                const auto found = map->constFind(name);
                keys.insert(name, found != map->cend() && sameShape(found.value(), item, depth + 1, cut));
                return true;
            });
            if (walk != DictWalk::done)
                return Check::differs;
        }
        if (map && (keys.size() != map->size() || std::find(keys.cbegin(), keys.cend(), false) != keys.cend()))
            return Check::differs;
    }
    return Check::same;
}

// ---- QVariant -> XML ----

class XmlWriter {
public:
    bool write(const QVariant& value, QByteArray& out)
    {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n";
        if (!writeValue(value, 0, Where {}))
            return false;
        out_ += "</plist>\n";
        out = QByteArray(out_.data(), qsizetype(out_.size()));
        return true;
    }

    QString error;

private:
    // Where a value sits, spelled out only when an error names it: a file of 50,000 track
    // points would otherwise format a path for each of its million values.
    struct Where {
        const Where* parent = nullptr;
        const QString* key = nullptr; // a dictionary's key, else
        qsizetype index = -1;         // an array's index; neither at the root

        QString text() const
        {
            if (!parent)
                return QStringLiteral("the value");
            return key ? QStringLiteral("%1[\"%2\"]").arg(parent->text(), *key)
                       : QStringLiteral("%1[%2]").arg(parent->text()).arg(index);
        }
    };

    // Tabs of one nesting level, without an allocation per value.
    static QByteArrayView indentOf(int depth)
    {
        static const QByteArray tabs(kMaxDepth + 2, '\t');
        return QByteArrayView(tabs).first(std::clamp(depth, 0, kMaxDepth + 1));
    }

    // Appended to a std::string: Qt 6.4's QByteArray::append of a view goes through insert,
    // which moved the whole buffer often enough to double the time of a large file.
    void put(QByteArrayView v) { out_.append(v.data(), std::size_t(v.size())); }
    void line(QByteArrayView indent, QByteArrayView open, QByteArrayView text, QByteArrayView close)
    {
        put(indent);
        put(open);
        put(text);
        put(close);
    }

    bool writeValue(const QVariant& v, int depth, const Where& where)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("%1 is nested deeper than %2 levels").arg(where.text()).arg(kMaxDepth));
        const QByteArrayView indent = indentOf(depth);
        switch (v.typeId()) {
        case QMetaType::Bool:
            line(indent, {}, v.toBool() ? "<true/>\n" : "<false/>\n", {});
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::LongLong:
            line(indent, "<integer>", QByteArray::number(v.toLongLong()), "</integer>\n");
            return true;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("%1: integer %2 is out of range").arg(where.text()).arg(u));
            line(indent, "<integer>", QByteArray::number(u), "</integer>\n");
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            char buf[64];
            line(indent, "<real>", realText(v.toDouble(), buf), "</real>\n");
            return true;
        }
        case QMetaType::QString:
            return writeString("string", *static_cast<const QString*>(v.constData()), indent, where);
        case QMetaType::QByteArray:
            writeData(*static_cast<const QByteArray*>(v.constData()), indent);
            return true;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime().toUTC();
            if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
                return fail(QStringLiteral("%1: date is invalid or out of range").arg(where.text()));
            line(indent, "<date>", dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1(), "</date>\n");
            return true;
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            if (list.isEmpty()) {
                line(indent, "<array/>\n", {}, {});
                return true;
            }
            line(indent, "<array>\n", {}, {});
            for (qsizetype i = 0; i < list.size(); ++i)
                if (!writeValue(list[i], depth + 1, Where { &where, nullptr, i }))
                    return false;
            line(indent, "</array>\n", {}, {});
            return true;
        }
        case QMetaType::QVariantMap:
            return writeDict(*static_cast<const QVariantMap*>(v.constData()), depth, where);
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return writeDict(map, depth, where);
        }
        default:
            return fail(QStringLiteral("%1 has no property-list form (type %2)")
                            .arg(where.text(),
                                 QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "invalid")));
        }
    }

    bool writeDict(const QVariantMap& map, int depth, const Where& where)
    {
        const QByteArrayView indent = indentOf(depth);
        if (map.isEmpty()) {
            line(indent, "<dict/>\n", {}, {});
            return true;
        }
        line(indent, "<dict>\n", {}, {});
        const QByteArrayView keyIndent = indentOf(depth + 1);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const Where child { &where, &it.key(), -1 };
            if (!writeString("key", it.key(), keyIndent, child) || !writeValue(it.value(), depth + 1, child))
                return false;
        }
        line(indent, "</dict>\n", {}, {});
        return true;
    }

    static QByteArrayView realText(double d, char (&buf)[64])
    {
        if (std::isnan(d))
            return "nan";
        if (std::isinf(d))
            return d > 0 ? "+infinity" : "-infinity";
        // Shortest text that reads back to the same double; never the locale's decimal comma.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
        return ec == std::errc() ? QByteArrayView(buf, end - buf) : QByteArrayView("0");
    }

    bool writeString(const char* tag, const QString& s, QByteArrayView indent, const Where& where)
    {
        if (!s.isValidUtf16())
            return fail(QStringLiteral("%1: text is not valid Unicode").arg(where.text()));
        // XML 1.0 cannot carry most control characters, nor U+FFFE and U+FFFF.
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
                return fail(QStringLiteral("%1: text holds character U+%2, which XML cannot carry")
                                .arg(where.text())
                                .arg(int(u), 4, 16, QLatin1Char('0')));
        }
        put(indent);
        out_ += '<';
        out_ += tag;
        out_ += '>';
        const QByteArray utf8 = s.toUtf8();
        for (char c : utf8) {
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            case '\r': out_ += "&#13;"; break;  // a raw CR would read back as LF
            default: out_ += c;
            }
        }
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
        return true;
    }

    void writeData(const QByteArray& data, QByteArrayView indent)
    {
        const QByteArray b64 = data.toBase64();
        line(indent, "<data>\n", {}, {});
        for (qsizetype i = 0; i < b64.size(); i += 68)
            line(indent, QByteArrayView(b64).sliced(i, std::min<qsizetype>(68, b64.size() - i)), "\n", {});
        line(indent, "</data>\n", {}, {});
    }

    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    std::string out_;
};

// ---- QVariant -> libplist tree (binary writing) ----

class TreeBuilder {
public:
    // Null on failure, with `error` said. The value has passed the XML writer's checks.
    PlistPtr build(const QVariant& value) { return PlistPtr(node(value, 0, QStringLiteral("the value")), &plist_free); }

    QString error;

private:
    plist_t node(const QVariant& v, int depth, const QString& where)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("%1 is nested deeper than %2 levels").arg(where).arg(kMaxDepth));
        switch (v.typeId()) {
        case QMetaType::Bool:
            return plist_new_bool(v.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::LongLong:
            return plist_new_uint(uint64_t(v.toLongLong()));
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("%1: integer %2 is out of range").arg(where).arg(u));
            return plist_new_uint(uint64_t(u));
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(v.toDouble());
        case QMetaType::QString:
            return plist_new_string(v.toString().toUtf8().constData());
        case QMetaType::QByteArray: {
            const QByteArray data = v.toByteArray();
            return plist_new_data(data.constData(), uint64_t(data.size()));
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return fail(QStringLiteral("%1: date is invalid").arg(where));
            const qint64 ms = dt.toMSecsSinceEpoch() - kPlistEpoch * 1000;
            const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
            // libplist keeps 32-bit seconds, and hands INT32_MIN out as "out of range".
            if (sec <= std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
                return fail(QStringLiteral("%1: date %2 is outside what a binary property list holds")
                                .arg(where, dt.toUTC().toString(Qt::ISODate)));
            return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            PlistPtr array(plist_new_array(), &plist_free);
            for (qsizetype i = 0; i < list.size(); ++i) {
                plist_t item = node(list[i], depth + 1, QStringLiteral("%1[%2]").arg(where).arg(i));
                if (!item)
                    return nullptr;
                plist_array_append_item(array.get(), item);
            }
            return array.release();
        }
        case QMetaType::QVariantMap:
            return dict(v.toMap(), depth, where);
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return dict(map, depth, where);
        }
        default:
            return fail(QStringLiteral("%1 has no property-list form").arg(where));
        }
    }

    plist_t dict(const QVariantMap& map, int depth, const QString& where)
    {
        PlistPtr dict(plist_new_dict(), &plist_free);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t item = node(it.value(), depth + 1, QStringLiteral("%1[\"%2\"]").arg(where, it.key()));
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item);
        }
        return dict.release();
    }

    plist_t fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return nullptr;
    }
};

bool setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool PropertyList::fromData(const QByteArray& data, QVariant& out, QString* error, const Stopped& stopped)
{
    const auto stop = [&] { return stopped && stopped(); };
    if (data.isEmpty())
        return setError(error, QStringLiteral("empty data"));
    if (data.size() > kMaxFileBytes)
        return setError(error, QStringLiteral("too large for a property list (%1 bytes)").arg(data.size()));

    if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
        BinaryCheck check(data);
        if (!check.run())
            return setError(error, QStringLiteral("damaged binary property list: %1").arg(check.error));
        PlistPtr root = libplistTree(data);
        if (!root)
            return setError(error, QStringLiteral("damaged binary property list"));
        TreeReader reader;
        QVariant value;
        if (!reader.read(root.get(), value, 0))
            return setError(error, QStringLiteral("binary property list: %1").arg(reader.error));
        out = std::move(value);
        return true;
    }

    // XML: the first thing (after a byte-order mark and blanks) must be markup.
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < data.size() && data[i] != '\0' && std::strchr(" \t\r\n", data[i]))
        ++i;
    if (i >= data.size() || data[i] != '<')
        return setError(error, QStringLiteral("not a property list (neither XML nor binary)"));

    XmlReader reader(data, stopped);
    QVariant value;
    if (!reader.read(value))
        return setError(error, reader.error);
    if (stop())
        return setError(error, QStringLiteral("stopped"));
    switch (libplistReadsSame(data, value, reader.hollows(), stop)) {
    case Check::stopped:
        return setError(error, QStringLiteral("stopped"));
    case Check::differs:
        return setError(error, QStringLiteral("libplist reads this XML differently; refusing it"));
    case Check::same:
        break;
    }
    reader.hollows().clear();  // their shares of the value go before it is handed out
    out = std::move(value);
    return true;
}

void PropertyList::setCheckPieceBytes(qsizetype bytes)
{
    checkPieceBytes.store(std::max<qsizetype>(bytes, 1));
}

bool PropertyList::readFile(const QString& path, QVariant& out, QString* error, const Stopped& stopped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        return setError(error, QStringLiteral("%1: too large for a property list").arg(path));
    // A few megabytes at a time, the stop asked between them: 35 MB read into fresh memory takes
    // a good part of a second here.
    constexpr qint64 kChunk = qint64(4) << 20;
    QByteArray data;
    data.reserve(qsizetype(file.size()) + 1);
    qint64 at = 0;
    for (;;) {
        if (stopped && stopped())
            return setError(error, QStringLiteral("%1: stopped").arg(path));
        if (at + kChunk > kMaxFileBytes + 1)
            return setError(error, QStringLiteral("%1: too large for a property list").arg(path));
        data.resize(qsizetype(at + kChunk));
        const qint64 n = file.read(data.data() + at, kChunk);
        if (n < 0 || file.error() != QFileDevice::NoError)
            return setError(error, QStringLiteral("%1: read error: %2").arg(path, file.errorString()));
        at += n;
        if (n == 0)
            break;
    }
    data.truncate(qsizetype(at));
    QString why;
    if (!fromData(data, out, &why, stopped))
        return setError(error, QStringLiteral("%1: %2").arg(path, why));
    return true;
}

bool PropertyList::toXml(const QVariant& value, QByteArray& out, QString* error)
{
    XmlWriter writer;
    if (!writer.write(value, out))
        return setError(error, writer.error);
    return true;
}

QByteArray PropertyList::toXml(const QVariant& value)
{
    QByteArray out;
    return toXml(value, out, nullptr) ? out : QByteArray();
}

namespace {

// `bytes` replace the file at `path` whole, or the old file stays.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error, SaveFailure* failure)
{
    SaveFailure why;
    if (WholeFile::write(path, bytes, &why))
        return true;
    if (failure)
        *failure = why;
    return setError(error, why.detail);
}

// A value without a file form: nothing was written.
bool refuse(const QString& path, const QString& why, QString* error, SaveFailure* failure)
{
    const QString detail = QStringLiteral("%1: %2").arg(path, why);
    if (failure)
        *failure = SaveFailure{path, 0, detail};
    return setError(error, detail);
}

} // namespace

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error, SaveFailure* failure)
{
    QByteArray xml;
    QString why;
    if (!toXml(value, xml, &why))
        return refuse(path, why, error, failure);
    return saveWhole(path, xml, error, failure);
}

bool PropertyList::toBinary(const QVariant& value, QByteArray& out, QString* error)
{
    // The XML writer's checks first, so both forms refuse the same values.
    QByteArray xml;
    if (!toXml(value, xml, error))
        return false;
    TreeBuilder builder;
    PlistPtr root = builder.build(value);
    if (!root)
        return setError(error, builder.error);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes || length == 0) {
        plist_to_bin_free(bytes);
        return setError(error, QStringLiteral("libplist could not write the binary form"));
    }
    out = QByteArray(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return true;
}

bool PropertyList::writeBinaryFile(const QString& path, const QVariant& value, QString* error, SaveFailure* failure)
{
    QByteArray bytes;
    QString why;
    if (!toBinary(value, bytes, &why))
        return refuse(path, why, error, failure);
    return saveWhole(path, bytes, error, failure);
}

} // namespace marlix
