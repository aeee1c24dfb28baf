#pragma once
// Expected texts in the operator's locale: numbers the program shows carry the locale's
// decimal separator, so a table written with "." is turned into what the screen reads.
#include <QLocale>
#include <clocale>
#include <string>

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

// Sets the C library's numeric locale (as the application does from the environment) for
// one scope and restores it. ok() is false where the locale is not installed.
class Numeric_Locale_Scope {
public:
    explicit Numeric_Locale_Scope(const char* name) : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        ok_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~Numeric_Locale_Scope() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    Numeric_Locale_Scope(const Numeric_Locale_Scope&) = delete;
    Numeric_Locale_Scope& operator=(const Numeric_Locale_Scope&) = delete;
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

}  // namespace kestrune::ktest
