// Query escaping keeps plain values as they are and stops values from splitting a query; logged
// URLs lose their token values.
#include <gtest/gtest.h>

#include <hesk/url_text.h>

namespace {

using Hesk::UrlText;

TEST(UrlTextEncode, PlainValuesStayAndSeparatorsAreEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"game:1.0.3", "game:1.0.3"},
        {"auth2,chat,translate", "auth2,chat,translate"},
        {"google_play-v2~x", "google_play-v2~x"},
        {"a&b=c", "a%26b%3Dc"},
        {"x#frag", "x%23frag"},
        {"one two+three", "one%20two%2Bthree"},
        {"100%", "100%25"},
        {"\xE4\xBD\xA0", "%E4%BD%A0"},
        {"line\r\nbreak", "line%0D%0Abreak"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlText::EncodeQueryComponent(c.in), c.out) << c.in;
}

TEST(UrlTextRedact, TokenValuesAreMasked) {
    EXPECT_EQ(UrlText::RedactForLog("https://h/p?access_token=abc&client_id=g:1&Refresh_Token=x#f"),
              "https://h/p?access_token=******&client_id=g:1&Refresh_Token=******#f");
    EXPECT_EQ(UrlText::RedactForLog("https://h/p?a=1&b"), "https://h/p?a=1&b");
    EXPECT_EQ(UrlText::RedactForLog("https://h/p"), "https://h/p");
}

}  // namespace
