#pragma once
// The chart service's backend client. Here only what the NOAA table's rows do to the store;
// stand-in: filled by the backend client and account sync (queries, customer record, deep
// sync), which opens the transaction these rows run in.

#include <QJsonObject>

namespace marlix {

class Nimbrel {
public:
    Nimbrel() = delete;

    // One row of the NOAA table, inside a transaction of the shared basket. A row without a
    // text "SKU", or whose SKU names no district, changes nothing. Otherwise the district
    // takes its edition date from "ZIPFILE_DATETIME" ("yyyy-MM-dd HH:mm:ss" in UTC; missing or
    // unreadable is none), "PERMALINK" and "NAME" when they are texts, and the account's first
    // subscription of that SKU takes the same edition date.
    static void applyNOAAChartRow(const QJsonObject& row);
};

} // namespace marlix
