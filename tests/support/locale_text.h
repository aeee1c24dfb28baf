#pragma once
// Expected texts in the operator's locale: numbers the program shows carry the locale's
// decimal separator, so a table written with "." is turned into what the screen reads;
// dates are in the system's general date format.
// And the C library's locales the tests run under (de_DE.UTF-8 for the decimal comma,
// tr_TR.UTF-8 for letter case): one that is not installed fails the test under CI and
// skips it elsewhere.
#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/ci.h"

namespace kestrune::ktest {

// The decimal separator the program shows ("." in C, "," in de_DE).
inline std::string decimal_point() {
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? std::string(".") : p.toStdString();
}

// The text with every "." turned into the shown decimal separator (a text without any is
// returned as it is).
inline std::string shown(std::string text) {
    const std::string point = decimal_point();
    if (point == ".") return text;
    for (size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + point.size()))
        text.replace(at, 1, point);
    return text;
}

// The system's general date format of every second from `from` to `to`, both included:
// the short date as the system's locale writes it, a blank and the time of day "hh:mm:ss"
// put together here. A date the program took while the fake clock moved on is one of them.
inline std::vector<std::string> general_dates_between(const LocalDateTime& from, const LocalDateTime& to) {
    const QDateTime first(QDate(from.year, from.month, from.day), QTime(from.hour, from.minute, from.second));
    const QDateTime last(QDate(to.year, to.month, to.day), QTime(to.hour, to.minute, to.second));
    std::vector<std::string> out;
    for (QDateTime at = first; at <= last; at = at.addSecs(1)) {
        char time[16];
        std::snprintf(time, sizeof time, " %02d:%02d:%02d", at.time().hour(), at.time().minute(), at.time().second());
        out.push_back(QLocale::system().toString(at.date(), QLocale::ShortFormat).toStdString() + time);
    }
    return out;
}

// Sets one category of the C library's locale (LC_ALL for every one, as the application
// does from the environment) for one scope and restores it. ok() is false where the
// locale is not installed.
class Locale_Scope {
public:
    Locale_Scope(int category, const char* name) : category_(category), saved_(std::setlocale(category, nullptr)) {
        ok_ = std::setlocale(category, name) != nullptr;
    }
    ~Locale_Scope() { std::setlocale(category_, saved_.c_str()); }
    Locale_Scope(const Locale_Scope&) = delete;
    Locale_Scope& operator=(const Locale_Scope&) = delete;
    bool ok() const { return ok_; }

private:
    int category_;
    std::string saved_;
    bool ok_ = false;
};

// The numeric category alone (the decimal separator).
class Numeric_Locale_Scope : public Locale_Scope {
public:
    explicit Numeric_Locale_Scope(const char* name) : Locale_Scope(LC_NUMERIC, name) {}
};

// What a failed test says of a locale that is not installed, with the command that makes
// it ("de_DE.UTF-8": localedef -i de_DE -f UTF-8 de_DE.UTF-8).
inline std::string missing_locale_text(const std::string& name) {
    const size_t dot = name.find('.');
    std::string text = "the locale " + name + " is not installed";
    if (dot != std::string::npos)
        text += "; make it as root with scripts/install-deps.sh --tests, or: localedef -i " + name.substr(0, dot) +
                " -f " + name.substr(dot + 1) + " " + name;
    return text;
}

// A test parameterised on locale names is named after its locale ("de_DE.UTF-8" runs as
// ".../de_DE_UTF_8"), so ctest lists each locale's case by name.
inline std::string locale_test_name(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

}  // namespace kestrune::ktest

// Ends the test when the locale `name` is not installed (`installed` false): a failure
// under CI, a skip elsewhere.
#define KTEST_REQUIRE_LOCALE(installed, name)                                   \
    do {                                                                        \
        if (installed) break;                                                   \
        KTEST_SKIP_OR_FAIL_UNDER_CI(::kestrune::ktest::missing_locale_text(name)); \
    } while (0)
