#include <platform/LeadingNumber.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <optional>
#include <random>
#include <string>

using namespace dud::platform;

TEST(LeadingNumber, ReadsWhatEachFrontAllowsAndSaysHowFar) {
    using F = NumberFront;
    const struct {
        std::string text;
        F front;
        int64_t stopAbove;
        int64_t value;
        size_t end;
    } cases[] = {
        {"123", F::Digits, 99999, 123, 3},
        {"123abc", F::Digits, 99999, 123, 3},
        {"007x", F::Digits, 99999, 7, 3},
        {"", F::Digits, 99999, 0, 0},
        {"abc", F::Digits, 99999, 0, 0},
        {" 12", F::Digits, 99999, 0, 0},             // no blanks before bare digits
        {"-12", F::Digits, 99999, 0, 0},             // nor a sign
        {"99999", F::Digits, 99999, 99999, 5},
        {"999999", F::Digits, 99999, 999999, 6},     // past the stop only after the sixth digit
        {"1234567", F::Digits, 99999, 123456, 6},    // the seventh is left unread
        {"0000001234567", F::Digits, 99999, 123456, 12},   // leading zeros do not count
        {" \t\n\v\f\r42", F::BlanksAndSign, INT32_MAX, 42, 8},
        {"+17 ", F::BlanksAndSign, INT32_MAX, 17, 3},
        {"  -12ab", F::BlanksAndSign, INT32_MAX, -12, 5},
        {"-", F::BlanksAndSign, INT32_MAX, 0, 0},
        {"  +", F::BlanksAndSign, INT32_MAX, 0, 0},
        {"--1", F::BlanksAndSign, INT32_MAX, 0, 0},
        {"- 1", F::BlanksAndSign, INT32_MAX, 0, 0},
        {"x12", F::BlanksAndSign, INT32_MAX, 0, 0},
        {"\x01" "5", F::BlanksAndSign, INT32_MAX, 0, 0},   // a control byte is no blank
        {"2147483648", F::BlanksAndSign, INT32_MAX, 2147483648, 10},
        {"99999999999999999999999", F::BlanksAndSign, INT64_MAX, 999999999999999999, 18},   // the stop is kept below overflow
        {"5", F::Digits, -3, 5, 1},                  // a negative stop reads one digit
        {std::string("12\0" "34", 5), F::Digits, 99999, 12, 2},
    };
    for (const auto& c : cases) {
        const LeadingNumber n = readLeadingNumber(c.text, c.front, c.stopAbove);
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(n.end, c.end) << '"' << c.text << '"';
    }
}

TEST(LeadingNumber, LeadingIntIsAtoiSaturatedAtThe32BitRange) {
    const std::pair<std::string, int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"  -12ab", -12},
        {"\t42", 42},
        {"\r\n\v\f 5x", 5},
        {"+7", 7},
        {"\u0661\u0662", 0},   // Arabic-Indic digits, as the camera pages' Qt texts could hold them
        {"\xc2\xa0" "3", 0},   // a no-break space is no blank
        {"x12", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"00000000000000000000012", 12},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leadingInt(text), value) << '"' << text << '"';
}

// Random and cut-short texts: reading stays inside the text and the value matches its digits.
TEST(LeadingNumber, RandomTextStaysInsideAndBelowTheStop) {
    std::mt19937 random(73);
    const std::string alphabet = "0123456789 +-\tx";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const int64_t stop = int64_t(random() % 1000000);
        for (NumberFront front : {NumberFront::Digits, NumberFront::BlanksAndSign}) {
            const LeadingNumber n = readLeadingNumber(text, front, stop);
            ASSERT_LE(n.end, text.size()) << text;
            ASSERT_LE(n.value < 0 ? -n.value : n.value, stop * 10 + 9) << text;
            if (n.end == 0)
                ASSERT_EQ(n.value, 0) << text;
            else
                ASSERT_TRUE(text[n.end - 1] >= '0' && text[n.end - 1] <= '9') << text;
        }
    }
}

TEST(LeadingNumber, FittingLeadingIntRefusesWhatIsNoNumberOrDoesNotFit) {
    const struct {
        std::string text;
        std::optional<int32_t> value;
        size_t end;
    } cases[] = {
        {"0", 0, 1},
        {"4_5", 4, 1},
        {"  -12ab", -12, 5},
        {"+7,", 7, 2},
        {"2147483647", INT_MAX, 10},
        {"-2147483648", INT_MIN, 11},
        {"00000000000000000000012", 12, 23},
        // Past the range: nothing, never the number it saturates or wraps to.
        {"2147483648", std::nullopt, 0},
        {"-2147483649", std::nullopt, 0},
        {"4294967297", std::nullopt, 0},
        {"-21474836480", std::nullopt, 0},   // not INT_MIN with its last digit left over
        {"99999999999", std::nullopt, 0},
        // No digit: nothing, never 0.
        {"", std::nullopt, 0},
        {"x", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {"_1", std::nullopt, 0},
        {"- 1", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<LeadingNumber> n = fittingLeadingInt(c.text);
        ASSERT_EQ(n.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (!n)
            continue;
        EXPECT_EQ(n->value, *c.value) << '"' << c.text << '"';
        EXPECT_EQ(n->end, c.end) << '"' << c.text << '"';
    }
}

TEST(LeadingNumber, WholeIntTakesOneWholeNumberInsideThe32BitRange) {
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967298", std::nullopt},                  // not 2, as a wrapping reader gives
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5x", std::nullopt},
        {"--5", std::nullopt},
        {std::string("1\0" "2", 3), std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(wholeInt(text), value) << '"' << text << '"';
}

TEST(LeadingNumber, LeadingDecimalReadsTheSameUnderEveryLocale) {
    const std::pair<std::string, double> cases[] = {
        {"0.5", 0.5},
        {"  1.25x", 1.25},
        {"\t+2.5", 2.5},
        {"-0.75", -0.75},
        {"1e3", 1000.0},
        {"3", 3.0},
        {".5", 0.5},
        {"0,5", 0.0},   // the comma is no decimal point here, whatever the locale says
        {"+-1", 0.0},
        {"x1", 0.0},
        {"", 0.0},
        {"1e999", 0.0},
    };
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // A locale with a decimal comma when the machine has one; the reading must not change.
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        for (const auto& [text, value] : cases)
            EXPECT_EQ(leadingDecimal(text), value) << '"' << text << "\" in " << locale;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}
