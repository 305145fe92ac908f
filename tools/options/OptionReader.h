#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

// The one option reader of the command-line programs (ostrane-cli's subcommands, hmr-sim):
// "--name VALUE" options, each with a reader that checks and stores its value, "--name"
// switches and positional arguments. It only reads; each program words its help and its
// refusals around what the reader found.
namespace CliOptions {

// How an option's value is checked and stored: `expected` says what the option takes (shown
// by --help and in the message about a bad value); `store` keeps a good value and returns
// false for a bad one.
struct ValueReader {
    QString expected;
    std::function<bool(const QString& value)> store;
};

// A finite decimal number from `low` to `high`, both included.
ValueReader Decimal(std::optional<double>& target, double low, double high, const QString& what);

// An integer from `low` to `high` that fits T.
template <typename T>
ValueReader Integer(std::optional<T>& target, long long low, long long high, const QString& what) {
    return {what, [&target, low, high](const QString& value) {
                bool ok = false;
                const long long n = value.toLongLong(&ok);
                if (!ok || n < low || n > high ||
                    n < static_cast<long long>(std::numeric_limits<T>::min()) ||
                    static_cast<unsigned long long>(n) >
                        static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                    return false;
                target = static_cast<T>(n);
                return true;
            }};
}

// A text that must not be empty (a file name, a port).
template <typename T> ValueReader NonEmpty(T& target, const QString& what) {
    return {what, [&target](const QString& value) {
                if (value.isEmpty())
                    return false;
                target = value;
                return true;
            }};
}

class OptionReader {
public:
    void Value(const QString& name, const QString& argument, ValueReader reader);
    void Switch(const QString& name, bool* target, const QString& help);
    // Takes exactly `count` positional arguments (`names` for the help, e.g. "FILE OUT");
    // without this call any argument that is not an option is refused.
    void Positional(int count, const QString& names, const QString& whenWrong);

    // Whether the arguments ask for the help (--help or -h anywhere).
    static bool AsksForHelp(const QStringList& args);
    // Reads the arguments into the targets: what is wrong with them, in words for the user, or
    // nullopt when they are fine (the positional ones are then in `positional`).
    std::optional<QString> Parse(const QStringList& args, QStringList* positional) const;
    // One line a option ("  --name ARG  what it takes"), -h/--help last, aligned.
    QString OptionLines() const;

private:
    struct Option {
        QString name;
        QString argument; // empty for a switch
        QString help;
        std::function<bool(const QString&)> store;
        bool* flag = nullptr;
    };
    std::vector<Option> m_options;
    int m_positionalCount = 0;
    QString m_positionalNames;
    QString m_positionalProblem;
};

} // namespace CliOptions
