// An address as the program writes it down: no user, password, query or fragment, whatever form
// it came in (a QUrl, text as typed, text Qt cannot read, a reason that quotes it).

#include "platform/ShownAddress.h"

#include <gtest/gtest.h>

namespace marlix::shown_address_test {
namespace {

TEST(ShownAddress, NoUserQueryOrFragmentWhateverTheForm)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"https://sailor:pw@charts.example.org:8443/a/b.xml?token=t#part", "https://charts.example.org:8443/a/b.xml"},
        {"http://charts.example.org/p.zip?X-Amz-Signature=abc", "http://charts.example.org/p.zip"},
        {"https://u%40x:p%25w@host/p", "https://host/p"},
        {"http://:pw@host/", "http://host/"},
        {"https://[::1]:9/c.xml?k=v", "https://[::1]:9/c.xml"},
        // Qt cannot read these; as text they lose the same parts.
        {"http://sailor:pw@host:99999/x?token=t", "http://host:99999/x"},
        {"http://sai lor:p w@ho st/x?q=t", "http://ho st/x"},
        // Typed without a scheme: Qt reads "sailor" as the scheme.
        {"sailor:pw@host/x?t", "host/x"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(shownAddress(QString::fromUtf8(c.typed)).toStdString(), c.shown);
        const QUrl url(QString::fromUtf8(c.typed));
        // A QUrl Qt cannot read keeps no text that could be shown without its secrets.
        EXPECT_EQ(shownAddress(url).toStdString(), url.isValid() ? std::string(c.shown) : std::string(kUnreadableAddress));
        EXPECT_FALSE(shownAddress(url).contains("pw") || shownAddress(url).contains("token"));
    }
}

TEST(ShownAddress, AReasonThatQuotesTheAddressShowsItWithoutItsSecrets)
{
    const QUrl url("https://sailor:S3cret@host/GetCatalog.xml?password=S3cret&user=sailor");
    const QString reasons[] = {
        "Error transferring " + url.toString() + " - server replied: Not Found",
        "Error transferring " + url.toString(QUrl::FullyEncoded) + " - server replied: Not Found",
        "the host said: password=S3cret&user=sailor",
    };
    for (const QString& reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        const QString shown = withAddressShown(reason, url);
        EXPECT_FALSE(shown.contains("S3cret")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Not Found") || shown.startsWith("the host said: ")) << shown.toStdString();
    }
    EXPECT_EQ(withAddressShown("Error transferring " + url.toString() + " - server replied: Not Found", url),
              "Error transferring https://host/GetCatalog.xml - server replied: Not Found");
}

} // namespace
} // namespace marlix::shown_address_test
